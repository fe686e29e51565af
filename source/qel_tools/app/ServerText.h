#pragma once

#include <QCoreApplication>
#include <QString>

class QNetworkReply;

namespace vx {

// What a server sends comes from a stranger, and a message that shows it must keep it small and plain: an
// answer, an HTTP reason phrase or a version in a feed may run to megabytes, which a message box takes
// seconds to lay out and which push its buttons off the screen, and may pose over several lines as the
// program's own words. Every message shows such a text through here.
class ServerText
{
    Q_DECLARE_TR_FUNCTIONS(ServerText)

public:
    // The most characters of a server's text a message shows: a sentence, which a message box shows
    // whole on a small screen.
    static constexpr int kMaxChars = 100;

    // What a line break in the text becomes: a space, as other white space; or escaped, for a text that
    // has no business holding one (a version), whose next line would otherwise read as the sentence's own.
    enum class LineBreaks
    {
        AsSpace,
        Escaped
    };

    // `text` as one line: each run of white space (line breaks too, unless escaped) as one space, none at
    // the ends, the other characters TerminalText escapes and the invisible format characters (zero-width
    // spaces and joiners, byte order marks) written as it writes an escaped one ("\x1B"), cut with an
    // ellipsis past maxChars characters. Only the characters up to the cut are looked at.
    static QString shown(const QString& text, int maxChars = kMaxChars, LineBreaks lineBreaks = LineBreaks::AsSpace);
    // The most characters of a file's path a message shows.
    static constexpr int kMaxPathChars = 160;
    // A path as a message shows it: native separators, as TerminalText::shownName shows every name (its
    // white space kept, never folded), cut past kMaxPathChars. A name may come from a server (a
    // download's), and the temporary folder from the environment.
    static QString shownPath(const QString& path);
    // Why a request failed, in a message's words. For an answer with an HTTP error status: the status,
    // the server's reason phrase through shown() and the address as GUrlProvider::shownAddress gives it,
    // in place of the network layer's text, which holds the phrase and the address whole. Else the
    // network layer's text, through shown() too.
    static QString failureOf(const QNetworkReply* reply);
};

} // namespace vx
