/*
 * Shows the project's models through a sorting proxy laid over a source model made anew for each
 * project. An index from the view is mapped to the source before its property is looked up, and a
 * property's index is mapped back before a row is expanded or selected. Selection runs both ways:
 * a change in the shared selection model selects rows here, and a change of rows writes their
 * properties back. While there is no project, or one without rows, a hint is painted over the
 * empty tree.
 */
#include "app/sidebars/FileTreeView.h"

#include "app/controller/ItemSelectionModel.h"
#include "app/sidebars/CustomSortFilterProxyModel.h"
#include "app/window/WindowInUse.h"
#include "export/ModelFileUpdater.h"
#include "model/project/GlobalSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "shapes/ImageExtractor.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>

namespace vx {

FileTreeView::FileTreeView(QWidget* parent, ItemSelectionModel* selection)
    : QTreeView(parent)
    , mSelection(selection)
    , mDragDrop(this, DragDropHelper::AcceptExisting)
{
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameStyle(0);
    // A drag from the desktop arrives at the viewport; without this it would go to the view itself.
    viewport()->setAcceptDrops(true);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);

    mProxy = new CustomSortFilterProxyModel(this);
    mProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    setModel(mProxy);

    connect(mSelection, &ItemSelectionModel::selectionChanged, this, &FileTreeView::modelSelectionChanged);
    // Connected after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one. Later projects only change the proxy's source, so this
    // connection holds.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileTreeView::uiSelectionChanged);
    connect(&mDragDrop, &DragDropHelper::filesDropped, this, &FileTreeView::filesDropped);
    bindDropsToWindow(mDragDrop, this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FileTreeView::onCustomContextMenu);
}

FileTreeView::~FileTreeView()
{
    // The proxy is a child and would outlive the model until QObject's destructor runs.
    mProxy->setSourceModel(nullptr);
}

void FileTreeView::projectChanged(ProjectPtr project)
{
    // The old model goes before the old project it shows.
    const ProjectPtr previousProject = mProject;
    QSharedPointer<FileTreeModel> previousModel = mModel;
    mProject = project;
    mModel = project ? QSharedPointer<FileTreeModel>(new FileTreeModel(project)) : QSharedPointer<FileTreeModel>();
    // The proxy moves to the new model, or to none, while the old one is still alive; only then is
    // the old one released.
    mProxy->setSourceModel(mModel.data());
    previousModel.reset();
}

void FileTreeView::expandItem(Property* item)
{
    if (!mModel)
        return;
    // The view knows only proxy indexes, while the model answers with its own.
    const QModelIndex index = mProxy->mapFromSource(mModel->indexOfProperty(item));
    expand(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

Property* FileTreeView::propertyAt(const QModelIndex& proxyIndex) const
{
    return mModel ? mModel->propertyAtIndex(mProxy->mapToSource(proxyIndex)) : nullptr;
}

void FileTreeView::modelSelectionChanged(const QSet<Property*>&, const QSet<Property*>& newSelection)
{
    QItemSelection rows;
    if (mModel) {
        for (Property* property : newSelection) {
            // A selected property without a row in this tree gives an invalid index and is
            // skipped. The single-selection mode limits what the user can pick, not what is
            // selected from here.
            const QModelIndex index = mProxy->mapFromSource(mModel->indexOfProperty(property));
            if (index.isValid())
                rows.select(index, index);
        }
    }
    // An empty set clears the tree. This call comes back through uiSelectionChanged when the rows
    // differ; when they are already selected Qt emits nothing, which ends the echo.
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void FileTreeView::uiSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    QSet<Property*> selected;
    // Reads the whole selection rather than the two differences passed in, so the shared selection
    // is replaced and not patched.
    for (const QModelIndex& index : selectedIndexes()) {
        if (Property* property = propertyAt(index))
            selected.insert(property);
    }
    mSelection->setSelectedProperties(selected);
}

void FileTreeView::onCustomContextMenu(const QPoint& point)
{
    // The cast gives null for materials, meshes and no property alike, so the menu opens only on a
    // model file, and below only once that file has a scene.
    auto* file = dynamic_cast<GraphicsModelFile*>(propertyAt(indexAt(point)));
    if (!file || !file->scene())
        return;
    // Popped up, not run in a loop of its own: the window may go while it is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* reveal = menu->addAction(DesktopInteraction::revealActionTextString());
    reveal->setShortcut(QKeySequence());
    // Copied into the action, which therefore needs nothing of the file if it goes while the menu
    // is open.
    const QString path = file->filename(false);
    connect(reveal, &QAction::triggered, this, [this, path]() { GMessageBox::showInFileManager(path, this); });
    // For a scroll area the requested point is in viewport coordinates, hence the viewport's
    // mapping.
    menu->popup(viewport()->mapToGlobal(point));
}

void FileTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (mModel && mModel->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(Qt::gray);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    painter.setFont(font);
    // The text is aligned to the top, so its two leading line feeds are what move it down. The
    // font is enlarged by 1.4: 10 points become 14.
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignHCenter,
                     tr("\n\nNo models added yet!\n\nDrop your\nmodel files here"));
}

void FileTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    mDragDrop.handleDragEnter(event);
}

void FileTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class is left out on purpose of the rows: QTreeView would judge the drag by the
    // item under the pointer and could refuse it there.
    mDragDrop.handleDragMove(event);
}

void FileTreeView::dropEvent(QDropEvent* event)
{
    mDragDrop.handleDropEvent(event);
}

void FileTreeView::extractImages(Scene* scene)
{
    QProgressDialog dialog(this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setCancelButtonText(QString());
    ImageExtractor extractor;
    // setValue() on a modal dialog processes events, which lets the dialog repaint while
    // splitTextures() works on this thread.
    connect(&extractor, &ImageExtractor::progress, &dialog, &QProgressDialog::setValue);
    connect(&extractor, &ImageExtractor::currentTask, &dialog, &QProgressDialog::setLabelText);
    dialog.setLabelText(tr("Simplifying meshes..."));
    dialog.show();
    extractor.splitTextures(scene, QString());
}

void FileTreeView::saveFbx(GraphicsModelFile* file, bool embedMedia)
{
    // The model is taken as it is when the name is asked for: the file may leave the project meanwhile.
    const QSharedPointer<GraphicsModelFile> copy = file->clone();
    GFileDialog::openSaveFileName(this, tr("Enter save file name"), GlobalSettings().lastModelFileExportPath(), {},
                                  false, false, false, [copy, embedMedia](const QString& name) {
                                      if (name.isEmpty())
                                          return;
                                      // Runs once a name is chosen. The lambda shares ownership of
                                      // the copy, so it lives until then, and the texture paths
                                      // are changed in the copy before it is written, not in the
                                      // project's file.
                                      ModelFileUpdater updater(copy);
                                      updater.updateTexturePaths();
                                      updater.saveUpdatedModelAs(name, embedMedia);
                                      GlobalSettings().setLastModelFileExportPath(name);
                                  });
}

} // namespace vx
