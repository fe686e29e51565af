/*
 * Collects an answer's head line by line under bounds on its bytes and header lines, and joins
 * repeated headers only when they are asked for. The caller feeds addLine() until it returns true,
 * and has to check the two bounds as well, because a head that ran past one never reports its end.
 */
#include "qel_tools/app/HttpAnswerHead.h"

#include <QHash>
#include <QStringDecoder>

namespace vx {

bool HttpAnswerHead::addLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    const bool statusLine = isStatusLine(line);
    // An interim head's bytes stay with the answer that follows it.
    if (statusLine && (mStatus < 100 || mStatus >= 200))
        mBytes = 0;
    mBytes += raw.size();
    // The line that crosses the byte bound is counted but not stored. The 257th header line is
    // stored, which is what makes tooManyFields() true, and later ones are dropped.
    if (tooLarge() || tooManyFields())
        return false;
    if (statusLine) {
        const qsizetype statusAt = line.indexOf(' ');
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the status is the 3
        // characters from 9 and the reason starts at 13. Without a second space the status runs to
        // the end and the reason is empty.
        const qsizetype reasonAt = statusAt < 0 ? -1 : line.indexOf(' ', statusAt + 1);
        bool ok = false;
        const int status = statusAt < 0
                               ? 0
                               : line.mid(statusAt + 1, reasonAt < 0 ? -1 : reasonAt - statusAt - 1).toInt(&ok);
        // A status that is no number from 1 to 999 becomes 0, and the blank line after it then
        // ends no final head.
        mStatus = ok && status > 0 && status < 1000 ? status : 0;
        mReason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
        mLines.clear();
        return false;
    }
    if (line.isEmpty())
        return mStatus >= 200;
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        mLines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return false;
}

bool HttpAnswerHead::isStatusLine(const QByteArray& raw)
{
    return raw.trimmed().startsWith("HTTP/");
}

QString HttpAnswerHead::reasonPhrase() const
{
    return decoded(mReason);
}

QList<QPair<QByteArray, QByteArray>> HttpAnswerHead::headers() const
{
    QList<QPair<QByteArray, QByteArray>> joined;
    // Maps a lower-case name to its place in the joined list, which keeps the first line's order
    // and spelling.
    QHash<QByteArray, qsizetype> at;
    for (const auto& [name, value] : mLines) {
        const QByteArray key = name.toLower();
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            at.insert(key, joined.size());
            joined.append({name, value});
        } else {
            joined[*found].second += ", " + value;
        }
    }
    return joined;
}

QByteArray HttpAnswerHead::header(const QByteArray& name) const
{
    QByteArray value;
    for (const auto& [lineName, lineValue] : mLines) {
        if (lineName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // An empty first value leaves no separator here: "" and "b" give "b", where headers()
        // gives ", b".
        if (!value.isEmpty())
            value += ", ";
        value += lineValue;
    }
    return value;
}

QString HttpAnswerHead::decoded(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error, so such bytes fall back to Latin-1
    // too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace vx
