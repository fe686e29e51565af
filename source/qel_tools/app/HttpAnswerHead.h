#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vx {

// The head of an HTTP answer as its lines arrive from a server: the status line, the header lines, the
// blank line that ends them. A stranger's bytes: any line is taken, none makes it fail, and each new status
// line (after a 100 Continue, or of the answer to a login) starts the head afresh. The interim heads before
// an answer (1xx) count towards its bound: a server may send them without end.
class HttpAnswerHead
{
public:
    // The most bytes of lines one answer's head takes, its interim heads included; a real one has a few
    // hundred.
    static constexpr qsizetype kMaxBytes = 256 * 1024;
    // The most header lines one head takes; a real one has a few dozen. A reply's headers are kept by Qt in a
    // list that each new name is looked up in, so their number bounds the work of keeping them.
    static constexpr int kMaxFields = 256;

    // One line as it came, its line break included. True when it ended the head of a final answer (a status
    // of 200 or more).
    bool addLine(const QByteArray& raw);
    // Whether the line begins a head (a status line).
    static bool isStatusLine(const QByteArray& raw);

    // Whether the head ran past kMaxBytes; its lines past that were not taken.
    bool tooLarge() const { return mBytes > kMaxBytes; }
    // Whether the head had more than kMaxFields header lines; those past it were not taken.
    bool tooManyFields() const { return mLines.size() > kMaxFields; }
    int status() const { return mStatus; }
    // The reason phrase read as UTF-8 where it is valid UTF-8, else as Latin-1, as HTTP once had it.
    QString reasonPhrase() const;
    // Each header once, in the order of its first line; several lines of one name (case-insensitive) joined
    // with ", ", as Qt joins them.
    QList<QPair<QByteArray, QByteArray>> headers() const;
    // The joined value of a header, empty when there is none.
    QByteArray header(const QByteArray& name) const;

    // A server's text read as reasonPhrase() reads it.
    static QString decoded(const QByteArray& bytes);

private:
    int mStatus = 0;
    qsizetype mBytes = 0;
    QByteArray mReason;
    QList<QPair<QByteArray, QByteArray>> mLines;
};

} // namespace vx
