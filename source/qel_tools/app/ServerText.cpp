/*
 * Turns text from a server into one short, escaped line, and words a failed request from such
 * pieces. shown() walks the text by code point and stops at the cut, so its work is bounded by the
 * limit except over white space, which adds nothing to the result.
 */
#include "qel_tools/app/ServerText.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/TerminalText.h"

#include <QDir>
#include <QNetworkReply>

namespace vx {

namespace {

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

QString ServerText::shown(const QString& text, int maxChars, LineBreaks lineBreaks)
{
    QString result;
    bool spaceBefore = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype start = at;
        char32_t c = text.at(at++).unicode();
        // A surrogate pair is read as one character, so it is tested whole and never cut in half.
        if (QChar::isHighSurrogate(c) && at < text.size() && text.at(at).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(at++).unicode());
        const bool escapedBreak = lineBreaks == LineBreaks::Escaped && isLineBreak(c);
        if (!escapedBreak && QChar::isSpace(c)) {
            // The space is only remembered and goes out with the next visible character, so
            // leading and trailing runs vanish.
            spaceBefore = !result.isEmpty();
            continue;
        }
        const bool escaped = escapedBreak || TerminalText::isEscaped(c);
        const QStringView character = QStringView(text).mid(start, at - start);
        QString piece = escaped ? TerminalText::escapedCharacter(character) : character.toString();
        if (spaceBefore)
            piece.prepend(QLatin1Char(' '));
        spaceBefore = false;
        // The piece is measured whole, so an escape is never split: with a limit of 100, 98
        // characters and a 4-character escape end as 98 and the ellipsis. The ellipsis is not
        // counted in the limit.
        if (result.size() + piece.size() > maxChars)
            return result + QChar(0x2026);
        result += piece;
    }
    return result;
}

QString ServerText::shownPath(const QString& path)
{
    return TerminalText::shownName(QDir::toNativeSeparators(path), kMaxPathChars);
}

QString ServerText::failureOf(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an answer the attribute is invalid and reads as 0, which lands here as well.
    if (status < 400)
        return shown(reply->errorString());
    const QString address = GUrlProvider::shownAddress(reply->url());
    const QString phrase = shown(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    if (phrase.isEmpty())
        return tr("The server answered %1 for %2.").arg(QString::number(status), address);
    // One arg() call fills all the places, so a "%3" in the server's phrase stays plain text.
    return tr("The server answered %1 \"%2\" for %3.").arg(QString::number(status), phrase, address);
}

} // namespace vx
