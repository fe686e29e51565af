#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace vx {

// Holds what the network layer keeps of a reply's answer, unread, to a bound, however the answer is
// framed (with a length, ended by closing, or chunked) and whatever the request's method. A reader that
// takes what arrives at each readyRead and stops at a limit of its own then never holds more than that
// limit and this bound. The request's redirects, when Qt follows them itself, are not covered: a reader
// that follows them gives each new reply its own bound.
class ReadAheadLimit
{
public:
    static void apply(QNetworkReply* reply, qint64 bytes);
};

} // namespace vx
