#pragma once

#include <QString>

class QComboBox;
class QFontMetrics;
class QLabel;

namespace vx {

// The one way a name from outside (a file's, a folder's, a material's, a texture type's) reaches a widget.
// A widget reads codes in its text: a label or a tool tip that looks like markup is taken for rich text
// ("<b>B" shows a bold "B", "<img src=...>" shows a picture of the user's disk, "x&lt;y" shows "x<y"), an
// action takes "&" for the mark of its shortcut letter, and a window title takes "[*]" for the place of
// its modified mark. A name is shown as every message shows it (TerminalText::shownName: control,
// invisible and noncharacters escaped), then made safe for the widget it goes into, so the user reads the
// name as the output names it.
namespace WidgetText {

// `name` as any widget shows it: TerminalText::shownName.
QString shown(const QString& name);

// A text that already holds shown names, made safe for where it goes:
// - inside markup the program writes (a rich-text label, a link's text): every character as itself;
QString markup(const QString& text);
// - an action's or a menu's text: "&" doubled, which the menu shows as one "&" with no shortcut;
QString action(const QString& text);
// - a window title: "[*]" doubled, which Qt shows as one "[*]" and takes for no placeholder;
QString title(const QString& text);
// - a tool tip: as plain text, its lines kept, also where it looks like markup.
QString toolTip(const QString& text);

// The same for one name.
inline QString nameInMarkup(const QString& name)
{
    return markup(shown(name));
}
inline QString nameInAction(const QString& name)
{
    return action(shown(name));
}
inline QString nameInTitle(const QString& name)
{
    return title(shown(name));
}
inline QString nameToolTip(const QString& name)
{
    return toolTip(shown(name));
}

// `shown` (a path as shown(path) shows it) cut with an ellipsis to at most `width` pixels of `metrics`, in
// the middle of its folders: the file's name, which tells two such paths apart, is kept whole where it
// leaves a third of the width for the folders' start; a longer one keeps its start and its end.
QString elidedPath(const QString& shown, const QFontMetrics& metrics, int width);

// A link the program writes, `href` its target and `text` (holding shown names) what the user reads.
QString link(const QString& href, const QString& text);

// Sets `text` on `label` as plain text, whatever it looks like.
void setPlainText(QLabel* label, const QString& text);

// A drop-down of names: each item shows its name as shown(name) and holds the name itself, which is what
// the choice stands for (a name shown escaped would be saved escaped). Read and set a choice through
// these, never by the item's text.
void addName(QComboBox* box, const QString& name);
// The row of `name`, -1 when no item holds it.
int findName(const QComboBox* box, const QString& name);
// Chooses `name`; false (the choice left as it was) when no item holds it.
bool chooseName(QComboBox* box, const QString& name);
// The name chosen: the current item's name. In an editable drop-down, a text typed that is an item's
// text means that item, and any other text is the name typed. Empty when nothing is chosen.
QString chosenName(const QComboBox* box);

} // namespace WidgetText

} // namespace vx
