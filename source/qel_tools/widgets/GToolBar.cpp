/*
 * Wraps a tool bar that is created as a child of the main window and docked at its top. Actions
 * and spaces go to the bar in call order; a space is an empty widget, either of fixed width or
 * expanding. Window and wrapper can each delete the bar, so it is held by a guarded pointer.
 */
#include "qel_tools/widgets/GToolBar.h"

#include "qel_tools/widgets/GAction.h"

#include <QMainWindow>
#include <QToolBar>

namespace vx {

GToolBar::GToolBar(const QString& identifier, QMainWindow* window)
    : mToolBar(new QToolBar(identifier, window))
{
    mToolBar->setObjectName(identifier);
    mToolBar->setMovable(false);
    mToolBar->setFloatable(false);
    // Keeps a right click on the bar from being passed on to the window, which would open its own
    // menu.
    mToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Without this the bar's own entry in the window's context menu would let the user hide it.
    mToolBar->toggleViewAction()->setVisible(false);
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    window->addToolBar(Qt::TopToolBarArea, mToolBar);
}

GToolBar::~GToolBar()
{
    // Null when the window has already deleted the bar; the delete then does nothing.
    delete mToolBar.data();
}

void GToolBar::addAction(GAction* action)
{
    mToolBar->addAction(action);
}

void GToolBar::addSeparator(bool flexible)
{
    if (flexible) {
        addSpace(true);
    } else {
        addSpace(false);
        addSpace(false);
    }
}

void GToolBar::addSpace(bool flexible)
{
    auto* space = new QWidget(mToolBar);
    if (flexible) {
        space->setObjectName(QStringLiteral("flexibleSpace"));
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        space->setObjectName(QStringLiteral("fixedSpace"));
        space->setFixedWidth(FixedSpaceWidth);
    }
    mToolBar->addWidget(space);
}

void GToolBar::setIconSize(const QSize& size)
{
    mToolBar->setIconSize(size);
}

} // namespace vx
