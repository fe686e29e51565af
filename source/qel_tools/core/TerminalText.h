#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdio>

class QTextStream;

namespace vx {

// Text on its way to a terminal, a log, a report or a window. Names come from strangers' models, folders
// and environments, and a control character in one would act on the terminal (an escape sequence clears
// the screen or retitles it, a carriage return or a line feed starts a forged line), while an invisible
// format character makes one name pass for another (a zero-width space, a right-to-left override that
// shows "gpj.exe" as "exe.jpg"). Every text the programs print passes through here, so that no message
// can forget it: each control character (C0, DEL, C1), each format character (Unicode category Cf), the
// line and paragraph separators, the noncharacters (U+FDD0 to U+FDEF, U+FFFE and U+FFFF of every
// plane, two of which a window's text takes for the marks of a frame and breaks a line at) and the object
// replacement character (U+FFFC, which a window draws as nothing) are written as
// "\xNN" for each byte of their UTF-8, as the bytes of a name that is not UTF-8 already are. A message of
// several lines is handed over as a list of its lines: a line feed inside a line is a name's and is
// escaped too.
namespace TerminalText {

// Whether `c` is written escaped.
bool isEscaped(char32_t c);
// `text` as one line, every escaped character written as "\xNN".
QString line(const QString& text);
// One character (a pair of surrogates is one) as line() writes an escaped one: "\xNN" for each byte of
// its UTF-8.
QString escapedCharacter(QStringView character);
// Each of `lines` as a line of its own, ended by a line feed.
QString lines(const QStringList& lines);
// The same, joined by line feeds with none at the end: a message of several lines as one text for a
// window, whose lines are the message's own.
QString joinedLines(const QStringList& lines);
// Writes `lines` to `out`, each ended by a line feed, and flushes it.
void print(QTextStream& out, const QStringList& lines);
// The same to a standard stream (stdout, stderr).
void print(FILE* stream, const QStringList& lines);

// `path` as one word of a shell command that the programs advise and a user pastes: bare when it holds
// only characters no shell gives a meaning to, else in single quotes (a quote inside as '\''), and where
// it holds a character line() escapes, in $'...' with that character's bytes as \xNN, which bash, zsh
// and ksh read back as the path and which line() leaves as it is. A relative path that starts with "-"
// gets "./" before it, or the command would take it for an option.
QString shellWord(const QString& path);

// Whether a folder or file of `path` has a name that begins or ends with white space (QChar::isSpace:
// a space, a tab, a no-break or an ideographic space...), which a message shows as if it were not there.
bool hidesWhiteSpace(const QString& path);
// `path` (a file or folder, a model's or a texture's name) as every message of the programs and the
// window names it, the one way to show a name: its escaped characters written as line() writes them, and
// quoted as shellWord quotes it where hidesWhiteSpace, so that "out " is not read as "out" and the folder
// a space typed by mistake made can be told apart. Nothing else of it is changed: white space inside
// (two spaces, a no-break space) stays as it is, and it is never cut.
QString shownName(const QString& path);
// `text` (a reader's own words about `path`) with the path it names raw named as `shown`, the way a
// message shows it; a text that names it as shown already (a FileError's) is left as it is, so that a
// quoted name is not quoted twice.
QString namedAsShown(QString text, const QString& path, const QString& shown);
// The same, cut past `maxChars` characters with an ellipsis: for a name a stranger's file makes as long
// as it likes (a project may name a path of a megabyte), longer than any path the system opens. The cut
// falls in the middle of the folders, and the file's name is kept.
QString shownName(const QString& path, qsizetype maxChars);

} // namespace TerminalText

} // namespace vx
