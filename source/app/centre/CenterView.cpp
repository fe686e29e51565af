#include "app/centre/CenterView.h"

#include "app/WidgetStyles.h"
#include "app/centre/InputTexturesView.h"
#include "app/centre/StartupScreen.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/window/WindowInUse.h"
#include "qel_tools/widgets/containers/ElidedLabel.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace vx {

CenterView::CenterView(QWidget* parent, ItemSelectionModel* selection)
    : QWidget(parent)
    , mDragDrop(this, DragDropHelper::AcceptExisting)
{
    // The header names a model, a mesh or a material as its file holds it: text, never markup, cut in
    // its middle where the name is longer than the pane is wide.
    mTitle = new ElidedLabel(QString(), this, Qt::ElideMiddle);
    mTitle->setStyleSheet(WidgetStyles::Title_BottomLine);
    setHeader(QString());

    mPages = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mTitle);
    layout->addWidget(mPages);

    mStartupScreen = new StartupScreen(this);
    mEmptyPage = new QWidget(this);
    mTexturesView = new InputTexturesView(this, selection);
    mPages->addWidget(mStartupScreen);
    mPages->addWidget(mEmptyPage);
    mPages->addWidget(mTexturesView);
    mPages->setCurrentWidget(mStartupScreen);

    // The cards view connected to the selection in its constructor, so it has sent its header by the
    // time this pane switches pages.
    connect(selection, &ItemSelectionModel::selectionChanged, this, &CenterView::modelSelectionChanged);
    connect(mTexturesView, &InputTexturesView::setHeader, this, &CenterView::setHeader);
    connect(&mDragDrop, &DragDropHelper::filesDropped, this, &CenterView::filesDropped);
    bindDropsToWindow(mDragDrop, this);
    connect(mTexturesView, &InputTexturesView::nonImageFilesDropped, this, &CenterView::filesDropped);
    connect(mTexturesView, &InputTexturesView::statusText, this, &CenterView::statusText);
}

CenterView::~CenterView() = default;

void CenterView::setProject(const QSharedPointer<Project>& project)
{
    mTexturesView->setProject(project);
}

void CenterView::setHeader(const QString& text)
{
    mTitle->setText(text.isEmpty() ? tr("Textures") : tr("Textures of %1").arg(text));
}

void CenterView::modelSelectionChanged(const QSet<Property*>&, const QSet<Property*>& newSelection)
{
    if (!newSelection.isEmpty()) {
        mPages->setCurrentWidget(mTexturesView);
        return;
    }
    mPages->setCurrentWidget(mEmptyPage);
    setHeader(QString());
}

void CenterView::dragEnterEvent(QDragEnterEvent* event)
{
    mDragDrop.handleDragEnter(event);
}

void CenterView::dropEvent(QDropEvent* event)
{
    mDragDrop.handleDropEvent(event);
}

} // namespace vx
