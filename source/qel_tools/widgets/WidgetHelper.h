#pragma once

#include <QKeySequence>
#include <QShortcut>
#include <QString>

class QLabel;
class QWidget;

namespace vx {

// Static helpers the widgets call while they build themselves.
class WidgetHelper
{
public:
    static void ignoreWheelEvents(QWidget* widget);
    static void ignoreShortcutEvents(QWidget* widget);

    static void cloneToolTipsFromLabelsIntoBuddies(QWidget* root);
    // `text` as a tool tip shows it as it is, its lines kept: Qt takes a tool tip that looks like markup
    // for rich text, and a name may hold "<b>".
    static QString plainToolTip(const QString& text);
    // A tool tip naming `path` as every message names it (TerminalText::shownName), shown as plain text
    // also where it looks like markup.
    static QString nameToolTip(const QString& path);
    // Wraps every non-empty tool tip below root in a padded table, once.
    static void addPaddingToToolTips(QWidget* root);
    static void showToolTipsImmediately(QWidget* root);

    static void setMacSmallSizeAttributeOnWidgetTree(QWidget* root);
    static void setExpanding(QWidget* widget, bool horizontal, bool vertical);
    static void setScaledFont(QWidget* widget, double factor);

    // A table label from a text with "|" between cells and a line break between rows; key combinations
    // written as "Ctrl-S" are shown as "Ctrl+S", the way Linux desktops name keys.
    static QLabel* createHelpLabel(const QString& text, QWidget* parent);

    static QWidget* createHBoxLayout(QWidget* parent, QWidget* first, QWidget* second = nullptr,
                                     QWidget* third = nullptr, int spacing = 0, int margin = 0);
    static QWidget* createVBoxLayout(QWidget* parent, QWidget* first, QWidget* second = nullptr,
                                     QWidget* third = nullptr, int spacing = 0, int margin = 0);
    static QWidget* addStretchLeft(QWidget* parent, QWidget* widget, int margin = 0);
    static QWidget* addStretchRight(QWidget* parent, QWidget* widget, int margin = 0);

    // A shortcut of the widget alone that calls the widget's member function.
    template <class Widget, class Slot>
    static void createShortcut(Widget* parent, QKeySequence key, Slot slot, bool alsoWhenAmbiguous)
    {
        QShortcut* shortcut = newWidgetShortcut(parent, key);
        QObject::connect(shortcut, &QShortcut::activated, parent, slot);
        if (alsoWhenAmbiguous)
            QObject::connect(shortcut, &QShortcut::activatedAmbiguously, parent, slot);
    }
    static QWidget* previousFocusableWidget(QWidget* widget);

    // Decided on the first call and kept for the life of the process.
    static bool isDarkMode();

private:
    static QShortcut* newWidgetShortcut(QWidget* parent, QKeySequence key);
};

} // namespace vx
