#include "qel_tools/core/TerminalText.h"

#include <QStringView>
#include <QTextStream>

namespace vx {

bool TerminalText::isEscaped(char32_t c)
{
    // The controls, the line and paragraph separators, and the invisible format characters: the marks,
    // embeddings, overrides and isolates that reorder text shown from right to left (a "gpj.exe" that
    // reads as "exe.jpg"), the zero-width spaces and joiners and the byte order mark, which show nothing
    // and make one name pass for another. The noncharacters (U+FDD0 to U+FDEF, and the last two of
    // every plane) are no text at all, and Qt's text document takes U+FDD0 and U+FDD1 for the marks of
    // a frame, which break a name in a box onto two lines. The object replacement character stands for
    // an object a text has none of here, and is drawn as nothing.
    if (QChar::isNonCharacter(c) || c == 0xFFFC)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

namespace {

// Calls `each(character, escaped)` for every character of `text`, a pair of surrogates as one.
template <typename Each>
void forEachCharacter(const QString& text, Each each)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype start = at;
        char32_t c = text.at(at++).unicode();
        if (QChar::isHighSurrogate(c) && at < text.size() && text.at(at).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(at++).unicode());
        each(QStringView(text).mid(start, at - start), TerminalText::isEscaped(c));
    }
}

} // namespace

QString TerminalText::escapedCharacter(QStringView character)
{
    QString text;
    const QByteArray bytes = character.toUtf8();
    for (const char byte : bytes)
        text += QStringLiteral("\\x") + QString::number(uchar(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    return text;
}

QString TerminalText::line(const QString& text)
{
    QString result;
    result.reserve(text.size());
    forEachCharacter(text, [&result](QStringView character, bool escaped) {
        result += escaped ? escapedCharacter(character) : character.toString();
    });
    return result;
}

QString TerminalText::lines(const QStringList& lines)
{
    QString text;
    for (const QString& each : lines)
        text += line(each) + QLatin1Char('\n');
    return text;
}

QString TerminalText::joinedLines(const QStringList& lines)
{
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString& each : lines)
        shown.append(line(each));
    return shown.join(QLatin1Char('\n'));
}

void TerminalText::print(QTextStream& out, const QStringList& lines)
{
    out << TerminalText::lines(lines) << Qt::flush;
}

void TerminalText::print(FILE* stream, const QStringList& lines)
{
    QTextStream out(stream);
    print(out, lines);
}

namespace {

// `word` bare when it holds only characters no shell gives a meaning to, else quoted as shellWord says.
QString quotedWord(const QString& word)
{
    static const QString plain = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/.,:@%+-");
    bool quoted = word.isEmpty();
    bool escapes = false;
    forEachCharacter(word, [&](QStringView character, bool escaped) {
        quoted = quoted || !plain.contains(character);
        escapes = escapes || escaped;
    });
    if (escapes) {
        QString text = QStringLiteral("$'");
        forEachCharacter(word, [&text](QStringView character, bool escaped) {
            if (escaped)
                text += TerminalText::escapedCharacter(character);
            else if (character == QLatin1String("\\") || character == QLatin1String("'"))
                text += QLatin1Char('\\') + character.toString();
            else
                text += character;
        });
        return text + QLatin1Char('\'');
    }
    if (!quoted)
        return word;
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

} // namespace

QString TerminalText::shellWord(const QString& path)
{
    return quotedWord(path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path);
}

bool TerminalText::hidesWhiteSpace(const QString& path)
{
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'))) {
        if (!part.isEmpty() && (part.front().isSpace() || part.back().isSpace()))
            return true;
    }
    return false;
}

QString TerminalText::shownName(const QString& path)
{
    return hidesWhiteSpace(path) ? quotedWord(path) : line(path);
}

QString TerminalText::namedAsShown(QString text, const QString& path, const QString& shown)
{
    if (!path.isEmpty() && shown != path && !text.contains(shown))
        text.replace(path, shown);
    return text;
}

QString TerminalText::shownName(const QString& path, qsizetype maxChars)
{
    const QString shown = shownName(path);
    if (shown.size() <= maxChars)
        return shown;
    // The file's name tells paths apart where their folders begin alike: it is kept whole, and the cut
    // falls among the folders, where it leaves a third of the room for their start. A name too long for
    // that keeps its end, which holds its extension.
    const qsizetype room = qMax<qsizetype>(0, maxChars - 1);
    const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
    qsizetype tail = slash < 0 ? 0 : shown.size() - slash;
    if (tail > room - room / 3)
        tail = room / 2;
    qsizetype head = room - tail;
    // A pair of surrogates is never cut in two.
    if (head > 0 && shown.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && shown.at(shown.size() - tail).isLowSurrogate())
        --tail;
    return shown.left(head) + QChar(0x2026) + shown.right(tail);
}

} // namespace vx
