/*
 * Small helpers for building and adjusting widgets: event filters, tool tips, size policies,
 * fonts, one-row or one-column containers and focus lookup. They keep no state apart from the dark
 * mode answer. The helpers that walk a widget tree act on the widgets present at the call, so they
 * belong after the form is built; one added later is not covered.
 */
#include "qel_tools/widgets/WidgetHelper.h"

#include "platform/desktop/Appearance.h"
#include "qel_tools/widgets/EventEater.h"
#include "qel_tools/widgets/ToolTipOnEnter.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTextDocument>
#include <QWidget>

namespace vx {

namespace {

// The container takes over the layout and, through it, the widgets, whatever parent they had. Null
// widgets are skipped, so a caller may pass fewer than three.
QWidget* createBoxContainer(QBoxLayout* layout, QWidget* parent, QWidget* first, QWidget* second, QWidget* third,
                            int spacing, int margin)
{
    auto* container = new QWidget(parent);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    container->setLayout(layout);
    for (QWidget* widget : {first, second, third}) {
        if (widget)
            layout->addWidget(widget);
    }
    return container;
}

// The stretch of 100 takes the spare width, so a widget without a stretch of its own is pushed to
// the opposite side.
QWidget* createStretchContainer(QWidget* parent, QWidget* widget, int margin, bool stretchFirst)
{
    auto* container = new QWidget(parent);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(margin, margin, margin, margin);
    if (stretchFirst)
        layout->addStretch(100);
    layout->addWidget(widget);
    if (!stretchFirst)
        layout->addStretch(100);
    return container;
}

} // namespace

void WidgetHelper::ignoreWheelEvents(QWidget* widget)
{
    widget->installEventFilter(new EventEater(widget, true, false));
}

void WidgetHelper::ignoreShortcutEvents(QWidget* widget)
{
    widget->installEventFilter(new EventEater(widget, false, true));
}

QString WidgetHelper::plainToolTip(const QString& text)
{
    // Escaping makes a text such as a<b show as typed; the pre style keeps its line breaks and
    // spaces and stops the tip from wrapping.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString WidgetHelper::nameToolTip(const QString& path)
{
    return WidgetText::nameToolTip(path);
}

void WidgetHelper::cloneToolTipsFromLabelsIntoBuddies(QWidget* root)
{
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // The label's tip replaces the buddy's own, even when the label has none.
        if (QWidget* buddy = label->buddy())
            buddy->setToolTip(label->toolTip());
    }
}

void WidgetHelper::addPaddingToToolTips(QWidget* root)
{
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QString tip = widget->toolTip();
        // An empty tip must stay empty, or a blank tip would pop up. The prefix marks a tip
        // already padded, so a second call adds no second table.
        if (tip.isEmpty() || tip.startsWith(QLatin1String("<table cellpadding")))
            continue;
        widget->setToolTip(QStringLiteral("<table cellpadding='3'><tr><td>") + tip
                           + QStringLiteral("</td></tr></table>"));
    }
}

void WidgetHelper::showToolTipsImmediately(QWidget* root)
{
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // Each widget gets its own filter as a child, which goes when the widget does.
    for (QWidget* widget : widgets)
        widget->installEventFilter(new ToolTipOnEnter(widget));
}

void WidgetHelper::setMacSmallSizeAttributeOnWidgetTree(QWidget* root)
{
    root->setAttribute(Qt::WA_MacSmallSize);
    const QObjectList children = root->children();
    for (QObject* child : children) {
        // Children that are not widgets, such as layouts and actions, are passed over.
        if (auto* widget = qobject_cast<QWidget*>(child))
            setMacSmallSizeAttributeOnWidgetTree(widget);
    }
}

void WidgetHelper::setExpanding(QWidget* widget, bool horizontal, bool vertical)
{
    // Editing a copy of the current policy keeps its other settings, such as height for width. For
    // horizontal true and vertical false the result is Expanding with stretch 100 across and
    // Minimum with stretch 0 down.
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(horizontal ? QSizePolicy::Expanding : QSizePolicy::Minimum);
    policy.setHorizontalStretch(horizontal ? 100 : 0);
    policy.setVerticalPolicy(vertical ? QSizePolicy::Expanding : QSizePolicy::Minimum);
    policy.setVerticalStretch(vertical ? 100 : 0);
    widget->setSizePolicy(policy);
}

void WidgetHelper::setScaledFont(QWidget* widget, double factor)
{
    QFont font = widget->font();
    // Scales the present size, so calls add up: a factor of 0.8 takes 10 points to 8, and a second
    // call to 6.4.
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}

// Lays the text out as a table: a line feed starts a row, a bar a further column set off by three
// hard spaces. The text goes in as markup, so the caller escapes what is to show literally.
QLabel* WidgetHelper::createHelpLabel(const QString& text, QWidget* parent)
{
    QString html = QStringLiteral("<table><tr><td>") + text + QStringLiteral("</td></tr></table>");
    html.replace(QLatin1Char('|'), QStringLiteral("</td><td>&nbsp;&nbsp;&nbsp;"));
    html.replace(QLatin1Char('\n'), QStringLiteral("</td></tr><tr><td>"));
    // Done for each key in turn, so Ctrl-Shift-Z becomes Ctrl-Shift+Z and then Ctrl+Shift+Z.
    for (const char* key : {"Shift", "Ctrl", "Alt"})
        html.replace(QLatin1String(key) + QLatin1Char('-'), QLatin1String(key) + QLatin1Char('+'));
    auto* label = new QLabel(html, parent);
    label->setProperty("type", QStringLiteral("helpLabel"));
    return label;
}

QWidget* WidgetHelper::createHBoxLayout(QWidget* parent, QWidget* first, QWidget* second, QWidget* third, int spacing,
                                        int margin)
{
    return createBoxContainer(new QHBoxLayout, parent, first, second, third, spacing, margin);
}

QWidget* WidgetHelper::createVBoxLayout(QWidget* parent, QWidget* first, QWidget* second, QWidget* third, int spacing,
                                        int margin)
{
    return createBoxContainer(new QVBoxLayout, parent, first, second, third, spacing, margin);
}

QWidget* WidgetHelper::addStretchLeft(QWidget* parent, QWidget* widget, int margin)
{
    return createStretchContainer(parent, widget, margin, true);
}

QWidget* WidgetHelper::addStretchRight(QWidget* parent, QWidget* widget, int margin)
{
    return createStretchContainer(parent, widget, margin, false);
}

QShortcut* WidgetHelper::newWidgetShortcut(QWidget* parent, QKeySequence key)
{
    auto* shortcut = new QShortcut(key, parent);
    // The default context would fire anywhere in the window; this one needs the focus on the
    // parent itself, not on a child of it.
    shortcut->setContext(Qt::WidgetShortcut);
    return shortcut;
}

QWidget* WidgetHelper::previousFocusableWidget(QWidget* widget)
{
    // The focus chain is a ring, so coming back to the start means no other widget takes the
    // focus, and the result is null. Only the focus policy is looked at.
    for (QWidget* w = widget->previousInFocusChain(); w && w != widget; w = w->previousInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            return w;
    }
    return nullptr;
}

bool WidgetHelper::isDarkMode()
{
    // Read once, at the first call; a change of the desktop's appearance after that does not alter
    // the answer while the program runs.
    static const bool dark = Appearance::isDark();
    return dark;
}

} // namespace vx
