/*
 * Decides which advanced widgets show, from the box's open state and two flags kept as dynamic
 * properties on the widgets. Each change is stored first, and recalculateLayout() then applies all
 * three together.
 */
#include "qel_tools/widgets/containers/GSideBarBoxAdvanced.h"

#include "qel_tools/widgets/containers/GExpandingTitle.h"

#include <QLayout>

namespace vx {

// The advanced widgets cannot be hidden here, because advancedWidgets() is still pure virtual
// while this constructor runs.
GSideBarBoxAdvanced::GSideBarBoxAdvanced(const QString& title, QWidget* parent)
    : GSideBarBox(title, parent)
{
    connect(expandingTitle(), &GExpandingTitle::toggleDetails, this, &GSideBarBoxAdvanced::setShowAdvancedFeatures);
}

void GSideBarBoxAdvanced::setShowAdvancedFeatures(bool show)
{
    mShowAdvanced = show;
    expandingTitle()->setShowDetails(show);
    recalculateLayout();
}

void GSideBarBoxAdvanced::setWidgetVisible(QWidget* widget, bool isVisible)
{
    // Remembers the wish while the box is closed, so opening it later does not reveal a widget
    // that should stay hidden.
    widget->setProperty(ShouldHideProperty, !isVisible);
    if (mShowAdvanced || !advancedWidgets().contains(widget))
        widget->setVisible(isVisible);
    else
        widget->hide();
    recalculateLayout();
}

void GSideBarBoxAdvanced::setDisplayAlways(QWidget* widget, bool always)
{
    widget->setProperty(DisplayAlwaysProperty, always);
    recalculateLayout();
}

void GSideBarBoxAdvanced::recalculateLayout()
{
    for (QWidget* widget : advancedWidgets()) {
        const bool hide = widget->property(ShouldHideProperty).toBool();
        const bool always = widget->property(DisplayAlwaysProperty).toBool();
        // An unset property reads as false. The always flag wins over the other two, so it shows a
        // widget even in a closed box.
        widget->setVisible((mShowAdvanced && !hide) || always);
    }
    if (QLayout* panel = panelLayout())
        panel->activate();
    layout()->activate();
}

} // namespace vx
