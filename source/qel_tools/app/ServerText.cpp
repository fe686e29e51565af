#include "qel_tools/app/ServerText.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/TerminalText.h"

#include <QNetworkReply>

namespace vx {

QString ServerText::shown(const QString& text, int maxChars)
{
    QString result;
    bool spaceBefore = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype start = at;
        char32_t c = text.at(at++).unicode();
        if (QChar::isHighSurrogate(c) && at < text.size() && text.at(at).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(at++).unicode());
        if (QChar::isSpace(c)) {
            spaceBefore = !result.isEmpty();
            continue;
        }
        const QString character = text.mid(start, at - start);
        QString piece = TerminalText::isEscaped(c) ? TerminalText::line(character) : character;
        if (spaceBefore)
            piece.prepend(QLatin1Char(' '));
        spaceBefore = false;
        if (result.size() + piece.size() > maxChars)
            return result + QChar(0x2026);
        result += piece;
    }
    return result;
}

QString ServerText::failureOf(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 400)
        return shown(reply->errorString());
    const QString address = GUrlProvider::shownAddress(reply->url());
    const QString phrase = shown(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    if (phrase.isEmpty())
        return tr("The server answered %1 for %2.").arg(QString::number(status), address);
    return tr("The server answered %1 \"%2\" for %3.").arg(QString::number(status), phrase, address);
}

} // namespace vx
