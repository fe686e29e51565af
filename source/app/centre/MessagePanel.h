#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace vx {

class GWrappingTextView;

// A framed message below the texture cards: an icon cell and a text cell that the style sheet draws as
// one box, each cell with its own background. A panel with nothing to say is hidden. The text (rich
// text, its names escaped by the caller) wraps at the panel's width, a long path anywhere in it, so that
// the panel narrows with the view and needs no scroll bar; it can be selected and copied.
class MessagePanel : public QWidget
{
public:
    // spacing: the empty room kept below the framed row.
    MessagePanel(QWidget* parent, bool error, int spacing);

    void setText(const QString& text);
    void clear();

    // The items (plain text, their control and format characters escaped here) as an HTML bullet list;
    // the list markup stays also without items.
    static QString bulletList(const QStringList& items);

private:
    QLabel* mIcon;
    GWrappingTextView* mText;
};

// A counted noun with the plain "s" plural: "1 mesh:", "3 meshs:", "no meshs.".
QString pluralize(int count, const QString& noun, const QString& suffixIfNone, const QString& suffixOtherwise);

} // namespace vx
