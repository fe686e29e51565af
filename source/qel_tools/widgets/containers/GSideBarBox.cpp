/*
 * Stacks a title above one panel and forwards title calls to the title widget. The constructor
 * installs an empty panel, so the layout methods can use mPanel without a null check.
 */
#include "qel_tools/widgets/containers/GSideBarBox.h"

#include "qel_tools/widgets/containers/GExpandingTitle.h"

#include <QVBoxLayout>

namespace vx {

GSideBarBox::GSideBarBox(const QString& title, QWidget* parent)
    : QWidget(parent)
    , mLayout(new QVBoxLayout)
{
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    setLayout(mLayout);
    mTitle = new GExpandingTitle(title, this);
    mLayout->addWidget(mTitle);
    setPanel(new QWidget);
}

void GSideBarBox::setPanel(QWidget* panel)
{
    Q_ASSERT(panel);
    if (mPanel) {
        mLayout->removeWidget(mPanel);
        delete mPanel;
    }
    mPanel = panel;
    mPanel->setParent(this);
    mLayout->addWidget(mPanel);
}

void GSideBarBox::setPanelLayout(QLayout* layout)
{
    // Qt does not replace a layout already set on a widget, so a second layout needs a fresh panel
    // from setPanel() first.
    mPanel->setLayout(layout);
}

QLayout* GSideBarBox::panelLayout() const
{
    return mPanel->layout();
}

void GSideBarBox::setTitle(const QString& title)
{
    mTitle->setTitle(title);
}

QString GSideBarBox::title() const
{
    return mTitle->title();
}

void GSideBarBox::setExpandable(bool expandable)
{
    mTitle->setExpandible(expandable);
}

} // namespace vx
