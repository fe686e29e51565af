#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace vx {

// Holds what the network layer keeps of a reply's answer, unread, to a bound, however the answer is
// framed (with a length, ended by closing, or chunked) and whatever the request's method. A reader that
// takes what arrives at each readyRead and stops at a limit of its own then never holds more than that
// limit and this bound. The request's redirects, when Qt follows them itself, are not covered: a reader
// that follows them gives each new reply its own bound. Qt 6.4 checks the limit between its reads of a
// chunk, and reads a chunk on while the socket holds more of it: chunks as services send them stay within
// the bound, a single chunk of gigabytes sent faster than this machine copies it does not.
class ReadAheadLimit
{
public:
    static void apply(QNetworkReply* reply, qint64 bytes);
};

} // namespace vx
