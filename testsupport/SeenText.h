#pragma once

// What a user reads where the window shows a text: a label's text as its format renders it, an action's
// without its shortcut marks, a tool tip as Qt shows it and the title the window system gets. The tests
// that put names through the window compare these with the name as every message shows it. Header only:
// whoever includes it links Qt Widgets.

#include <QAction>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

namespace vxtest {

// `text` as a widget of `format` shows it (Qt::AutoText guesses as QLabel and QToolTip do).
inline QString renderedText(const QString& text, Qt::TextFormat format)
{
    QTextDocument document;
    switch (format) {
    case Qt::PlainText:
        return text;
    case Qt::MarkdownText:
        document.setMarkdown(text);
        return document.toPlainText();
    case Qt::AutoText:
        if (!Qt::mightBeRichText(text))
            return text;
        break;
    case Qt::RichText:
        break;
    }
    document.setHtml(text);
    return document.toPlainText();
}

// Whether `seen` is `whole`, or `whole` cut short with an ellipsis in place of a run of it (a long path
// elided to fit).
inline bool isWholeOrCut(const QString& seen, const QString& whole)
{
    const qsizetype cut = seen.indexOf(QChar(0x2026));
    if (cut < 0)
        return seen == whole;
    const QStringView view(seen);
    return seen.size() <= whole.size() && whole.startsWith(view.left(cut)) && whole.endsWith(view.mid(cut + 1));
}

inline QString seenText(const QLabel* label)
{
    return renderedText(label->text(), label->textFormat());
}

inline QString seenToolTip(const QString& toolTip)
{
    return renderedText(toolTip, Qt::AutoText).trimmed();
}

// An action's or a button's text as a menu shows it: "&&" is one "&", a lone "&" marks the next letter.
inline QString withoutShortcutMarks(const QString& text)
{
    QString seen;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        seen.append(text.at(i));
    }
    return seen;
}

inline QString seenText(const QAction* action)
{
    return withoutShortcutMarks(action->text());
}

// The title the window system gets: Qt's placeholder for the modified mark resolved.
inline QString seenTitle(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->title() : QString();
}

} // namespace vxtest
