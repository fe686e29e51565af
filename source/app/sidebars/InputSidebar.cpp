/*
 * Stacks the title over the tree and passes calls straight to the tree, which keeps the project
 * and the selection link; the pane holds no state of its own beyond its layout. Drops travel the
 * other way, from the tree's signal to the pane's signal of the same name.
 */
#include "app/sidebars/InputSidebar.h"

#include "app/WidgetStyles.h"
#include "app/sidebars/FileTreeView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vx {

InputSidebar::InputSidebar(QWidget* parent, ItemSelectionModel* selection)
    : QWidget(parent)
{
    // The tree scrolls: in a small window the pane gives up width to the cards.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    setSizePolicy(policy);
    setMinimumWidth(MinimumWidth);
    setObjectName(QStringLiteral("Models"));

    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    auto* title = new QLabel(tr("3D Models"), this);
    title->setStyleSheet(WidgetStyles::Title_BottomLine);
    mLayout->addWidget(title);

    mTreeView = new FileTreeView(this, selection);
    // The title has no stretch, so the tree takes the height left over.
    mLayout->addWidget(mTreeView, 100);
    connect(mTreeView, &FileTreeView::filesDropped, this, &InputSidebar::filesDropped);
}

InputSidebar::~InputSidebar() = default;

// A constant initialiser, so the value is set before any constructor runs.
const int InputSidebar::MinimumWidth = 160;

void InputSidebar::setProject(const QSharedPointer<Project>& project)
{
    mTreeView->projectChanged(project);
}

void InputSidebar::expandItem(Property* item)
{
    mTreeView->expandItem(item);
}

bool InputSidebar::treeViewHasFocus() const
{
    return mTreeView->hasFocus();
}

} // namespace vx
