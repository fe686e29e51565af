#pragma once

// Names a stranger's folder, model or texture may carry, each with how every message of the programs and
// the window shows it: the one list the packing program's, the drawing program's and the window's tests
// drive through the messages that name a path, so that a message that shows a name its own way fails.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vxtest {

struct HostileName
{
    const char* what;
    // The name as the file system holds it.
    QByteArray bytes;
    // The name as a message shows it, on its own or inside a path.
    QString shown;
    // Whether a path that holds it is shown quoted (a name with white space at an end).
    bool quoted = false;

    // The name as the program holds it; a name that is not UTF-8 has none it can open.
    QString name() const { return QString::fromUtf8(bytes); }
    bool isUtf8() const { return QString::fromUtf8(bytes).toUtf8() == bytes; }
    // `path` (which holds the name) as a message names it, for a name that is UTF-8: quoted as a shell
    // word in single quotes where it must be, its escaped characters written as "\xNN".
    QString shownPath(const QString& path) const
    {
        QString shown = path;
        shown.replace(name(), this->shown);
        return quoted ? QLatin1Char('\'') + shown + QLatin1Char('\'') : shown;
    }
};

inline QList<HostileName> hostileNames()
{
    return {
        {"a blank at its end", QByteArray("mdl "), QStringLiteral("mdl "), true},
        {"a blank at its start", QByteArray(" mdl"), QStringLiteral(" mdl"), true},
        {"two spaces inside", QByteArray("Zwei  Leerzeichen"), QStringLiteral("Zwei  Leerzeichen"), false},
        {"an ESC", QByteArray("esc\x1b[2Jx"), QStringLiteral("esc\\x1B[2Jx"), false},
        {"a CR", QByteArray("sortie\rcr"), QStringLiteral("sortie\\x0Dcr"), false},
        {"a zero-width space", QByteArray("zw\xe2\x80\x8b"), QStringLiteral("zw\\xE2\\x80\\x8B"), false},
        {"a right-to-left override",
         QByteArray("gpj.\xe2\x80\xae"
                    "exe"),
         QStringLiteral("gpj.\\xE2\\x80\\xAEexe"), false},
        {"a no-break space inside and at its end",
         QByteArray("no\xc2\xa0"
                    "break\xc2\xa0"),
         QString::fromUtf8("no\xc2\xa0"
                           "break\xc2\xa0"),
         true},
        {"a noncharacter, which a window's text takes for the mark of a frame",
         QByteArray("Mod\xef\xb7\x90"
                    "Line two"),
         QStringLiteral("Mod\\xEF\\xB7\\x90Line two"), false},
        {"an object replacement character, which a window draws as nothing",
         QByteArray("ob\xef\xbf\xbc"
                    "j"),
         QStringLiteral("ob\\xEF\\xBF\\xBCj"), false},
        {"a byte that is not UTF-8", QByteArray("m\xff"), QStringLiteral("m\\xFF"), false},
    };
}

// Names that hold what QString::arg takes for its own place markers ("%1", "%L1", "%99", "%%"). A name is
// text, never a format: every message, file name and report line gives each of them as it is.
inline QStringList formatNames()
{
    return {
        QStringLiteral("a%1"),  QStringLiteral("b%2"),  QStringLiteral("c%L1"),
        QStringLiteral("d%99"), QStringLiteral("e%%1"), QStringLiteral("%1%2"),
    };
}

// Names that a widget reads as codes: markup a label or a tool tip takes for rich text (an image among
// it, which would show a picture of the user's disk), an entity, the "&" of an action's shortcut letter and
// the "[*]" of a window title's modified mark. Every widget shows each of them as it is.
inline QStringList markupNames()
{
    return {
        QStringLiteral("<b>B"),     QStringLiteral("<i>it"),
        QStringLiteral("x&lt;y"),   QStringLiteral("<img src=pic.png>"),
        QStringLiteral("a&b"),      QStringLiteral("t[*]x"),
        QStringLiteral("u[*][*]v"),
    };
}

// The names a widget reads as codes and the names every message escapes (those that are UTF-8, which a
// program can hold), each with how every message shows it: the names put through every place the window
// shows one.
inline QList<HostileName> widgetNames()
{
    QList<HostileName> names;
    for (const QString& name : markupNames())
        names.append({"a name a widget reads as codes", name.toUtf8(), name, false});
    for (const HostileName& hostile : hostileNames()) {
        if (hostile.isUtf8())
            names.append(hostile);
    }
    return names;
}

// The first line of `text` (what a program printed, what a box or panel shows) that names something
// below `folder`, a folder whose name is `hostile`, otherwise than every message shows a name: with an
// escaped character raw, or a path that holds a blank-ended name outside the quotes that begin before
// it. Empty when every line names it one way.
inline QString misnamedLine(const QString& text, const QString& folder, const HostileName& hostile)
{
    const QString quotedStart = QLatin1Char('\'') + folder;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (hostile.shown != hostile.name() && line.contains(hostile.name()))
            return line;
        if (hostile.quoted && line.count(folder) != line.count(quotedStart))
            return line;
    }
    return QString();
}

} // namespace vxtest
