/*
 * Turns the current selection into a grid of texture cards and carries texture choices back into
 * the project. Selection changes, observed type changes and images changed on disk all end in
 * refresh(), which finds the materials, rebuilds the cards and lays them out. The add card and
 * dropped images meet in offerTextures(), whose dialog answers later through addNewTextures().
 * These paths share mMaterials, the materials last shown. Its pointers do not own anything, so a
 * late answer is matched against the project's present nodes before a material is followed.
 */
#include "app/centre/InputTexturesView.h"

#include "app/centre/AddTextureWidget.h"
#include "app/centre/MeshErrorBox.h"
#include "app/centre/MeshInfoBox.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/dialogs/TextureImportFolder.h"
#include "app/window/WindowInUse.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/GlobalSettings.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/property/ChangeManager.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vx {

namespace {

// Used as the left margin, the grid spacing and the spacing of both panels. oneColumnWidth() and
// columns() calculate with it, so a different grid spacing would make them count wrongly.
constexpr int kGap = 20;

// What the header names: "material 'Mat'", the name as every message shows it. A name with white space
// at an end comes quoted already.
QString headerText(const QString& kind, const QString& name)
{
    const QString shown = WidgetText::shown(name);
    return TerminalText::hidesWhiteSpace(name) ? QStringLiteral("%1 %2").arg(kind, shown)
                                               : QStringLiteral("%1 '%2'").arg(kind, shown);
}

} // namespace

InputTexturesView::InputTexturesView(QWidget* parent, ItemSelectionModel* selection)
    : QScrollArea(parent)
    , mSelection(selection)
    , mDragDrop(this, DragDropHelper::AcceptExisting)
{
    // Drag events reach a scroll area through its viewport, which must take them for the view to see them.
    viewport()->setAcceptDrops(true);
    // Cards and the custom texture dialog hand textures over through queued connections.
    qRegisterMetaType<Texture*>("vx::Texture*");
    qRegisterMetaType<CustomTextureAdapter*>("vx::CustomTextureAdapter*");
    // Goes through the setter so that the default dialogs get the same connections as any that
    // replace them.
    setDialogs(TextureCardDialogs::create(this));

    // One column of cards always fits; the panes beside give way before the cards do.
    setMinimumWidth(oneColumnWidth());
    // setWidget() gives mContent to the scroll area, so the cards, panels and layouts below it are
    // destroyed with the view.
    mContent = new QWidget;
    setWidget(mContent);
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea { border:none }"));

    // The add card is made once and kept: a rebuild deletes only the cards in mCards, and each new
    // grid takes this one in again.
    mAddCard = new AddTextureWidget(mContent);
    // Only holds the place at index 1 of mLayout, between the two spacers, until
    // layoutPreviewWidgets() replaces it there.
    mGrid = new QGridLayout;
    mInfoBox = new MeshInfoBox(mContent, kGap);
    mErrorBox = new MeshErrorBox(mContent, kGap);

    mLayout = new QVBoxLayout(mContent);
    mLayout->addSpacing(kGap);
    mLayout->addLayout(mGrid);
    mLayout->addSpacing(kGap);
    mLayout->addWidget(mErrorBox, 0, Qt::AlignLeft);
    mLayout->addWidget(mInfoBox, 0, Qt::AlignLeft);
    mLayout->addStretch(100);
    // The layout adds no gaps of its own; they come from the spacers above, the grid and the
    // panels. There is no right margin because columns() already counts a gap after each card.
    mLayout->setSpacing(0);
    mLayout->setContentsMargins(kGap, 0, 0, 0);

    connect(mSelection, &ItemSelectionModel::selectionChanged, this, &InputTexturesView::modelSelectionChanged);
    connect(mAddCard, &TextureWidgetBase::clicked, this, &InputTexturesView::addTextureClicked);
    connect(mAddCard, &TextureWidgetBase::filesDropped, this, &InputTexturesView::handleDroppedTextureFiles);
    connect(ImageCache::instance(), &ImageCache::imagesChangedOnDisk, this, &InputTexturesView::refresh);
    connect(&mDragDrop, &DragDropHelper::filesDropped, this, &InputTexturesView::handleDroppedTextureFiles);
    bindDropsToWindow(mDragDrop, this);
}

InputTexturesView::~InputTexturesView() = default;

// The assignment destroys the previous dialogs object and its connections with it, so a replaced
// object can no longer reach the view.
void InputTexturesView::setDialogs(std::unique_ptr<TextureCardDialogs> dialogs)
{
    mDialogs = std::move(dialogs);
    // Queued, so the texture is removed and the cards are rebuilt only after the code that sent
    // the signal has returned.
    connect(mDialogs.get(), &TextureCardDialogs::removeTexture, this, &InputTexturesView::removeCustomTexture,
            Qt::QueuedConnection);
    connect(mDialogs.get(), &TextureCardDialogs::texturesChanged, this, &InputTexturesView::refresh);
}

// A null project is accepted: the old registrations are dropped and no new ones are made.
void InputTexturesView::setProject(const QSharedPointer<Project>& project)
{
    mProject = project;
    registerObserverForTypeMappingChange();
}

void InputTexturesView::modelSelectionChanged(const QSet<Property*>&, const QSet<Property*>&)
{
    refresh();
}

// The order matters: the first call updates mMaterials and mesh, the cards are built from them,
// and the layout counts the cards just built. Existing cards are deleted on the spot, so this must
// not run from inside a card's own signal; the cards are therefore connected queued.
void InputTexturesView::refresh()
{
    Mesh* mesh = nullptr;
    const QList<Material*> materials = getSelectedMaterials(mesh);
    rebuildPreviewWidgets(materials, mesh);
    layoutPreviewWidgets();
}

QList<Material*> InputTexturesView::materialsStillLoaded() const
{
    // A model file may have been removed since its materials were shown; its scene is gone with it.
    if (!mProject)
        return {};
    const QList<Property*> present = mProject->allFilesMeshesAndMaterials();
    QList<Material*> materials;
    // A pointer whose material is gone is only compared here, not followed. The materials that
    // remain keep their order.
    for (Material* material : mMaterials) {
        if (present.contains(material))
            materials.append(material);
    }
    return materials;
}

// More than a getter: a single model file, mesh or material replaces mMaterials and updates the
// header and both panels. For any other selection the earlier materials stay, less those no longer
// in the project, and the header and panels are not touched.
QList<Material*> InputTexturesView::getSelectedMaterials(Mesh*& mesh)
{
    const QList<Property*> selected = mSelection->selectedProperties<Property>();
    if (selected.size() != 1) {
        mMaterials = materialsStillLoaded();
        return mMaterials;
    }
    Property* property = selected.first();
    if (auto* material = dynamic_cast<Material*>(property)) {
        mMaterials = {material};
        emit setHeader(headerText(QStringLiteral("material"), material->name()));
        mInfoBox->setMaterial(material);
        mErrorBox->setMaterial(material);
    } else if (auto* selectedMesh = dynamic_cast<Mesh*>(property)) {
        mMaterials = selectedMesh->materials();
        mesh = selectedMesh;
        emit setHeader(headerText(QStringLiteral("mesh"), selectedMesh->name()));
        mInfoBox->setMesh(selectedMesh);
        mErrorBox->setMesh(selectedMesh);
    } else if (auto* file = dynamic_cast<GraphicsModelFile*>(property)) {
        // A model without a scene yields no materials, so it gets no cards and the add card is
        // hidden below.
        mMaterials = file->scene() ? file->scene()->allMaterials() : QList<Material*>();
        // Only the extension goes: ".fbx" elsewhere in the name is the name's.
        QString name = file->filename(true);
        // For example, "rock.fbx_old.FBX" is shown as "rock.fbx_old": the test ignores case and
        // looks at the end only.
        if (name.endsWith(QLatin1String(".fbx"), Qt::CaseInsensitive))
            name.chop(4);
        emit setHeader(headerText(QStringLiteral("model"), name));
        mInfoBox->setFile(file);
        mErrorBox->setFile(file);
    } else {
        mMaterials = materialsStillLoaded();
    }
    mAddCard->setVisible(!mMaterials.isEmpty());
    return mMaterials;
}

// Makes one card for each pair of material and texture type, so two materials with three and two
// types give five cards. The cards get a list holding the selected mesh, or an empty list when no
// mesh is selected.
void InputTexturesView::rebuildPreviewWidgets(const QList<Material*>& materials, Mesh* mesh)
{
    // Deleting a card also takes it out of the grid and drops its connections.
    qDeleteAll(mCards);
    mCards.clear();
    const QList<Mesh*> meshes = mesh ? QList<Mesh*>{mesh} : QList<Mesh*>();
    for (Material* material : materials) {
        for (const QString& type : material->textureTypes()) {
            auto* card = new TexturePreviewWidget(mContent, material, type, meshes);
            // Queued because the handlers can end in refresh(), which would delete the card while
            // it is still sending the signal.
            connect(card, &TexturePreviewWidget::textureClicked, this, &InputTexturesView::configureTextureClicked,
                    Qt::QueuedConnection);
            connect(card, &TexturePreviewWidget::multipleFilesDropped, this,
                    &InputTexturesView::handleDroppedTextureFiles, Qt::QueuedConnection);
            mCards.append(card);
        }
    }
}

// Adds up the left margin, one card, the gap after it and the scroll bar. With a preview size of
// 100 and a scroll bar of 15 that is 20 + 100 + 20 + 15 = 155, which leaves a viewport of 140,
// just enough for columns() to give 1.
int InputTexturesView::oneColumnWidth()
{
    return kGap + TextureWidgetBase::previewSize() + kGap
           + QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int InputTexturesView::columns() const
{
    // With a preview size of 100, a viewport of 380 gives (380 - 20) / 120 = 3 columns and one of
    // 379 gives 2. The minimum of 1 matters because the layout divides by this number.
    return qMax(1, (viewport()->width() - kGap) / (TextureWidgetBase::previewSize() + kGap));
}

void InputTexturesView::layoutPreviewWidgets()
{
    // A QGridLayout does not give up columns or stretch factors it once had, so fewer columns need
    // a new grid. Deleting the old one leaves its widgets alive and frees its place in mLayout.
    delete mGrid;
    mGrid = new QGridLayout;
    mGrid->setSpacing(kGap);
    mGrid->setContentsMargins(0, 0, 0, 0);
    mLayout->insertLayout(1, mGrid, 0);

    const int c = columns();
    const int n = int(mCards.size());
    for (int i = 0; i < n; ++i)
        mGrid->addWidget(mCards.at(i), i / c, i % c);
    // The add card takes the cell after the last card. With 5 cards in 3 columns it lands in row
    // 1, column 2, and the stretch row is 6 / 3 + 1 = 3, below everything in use.
    mGrid->addWidget(mAddCard, n / c, n % c);
    // The stretch row and column keep the cards packed at the top left.
    mGrid->setRowStretch((n + 1) / c + 1, 100);
    // Also makes the grid one column wider than the cards need, which resizeEvent() relies on.
    mGrid->setColumnStretch(c, 100);
}

void InputTexturesView::resizeEvent(QResizeEvent* event)
{
    // The grid's column count includes the stretch column, hence the minus one. Resizes that keep
    // the number of columns leave the grid alone.
    if (!mGrid || mGrid->columnCount() - 1 != columns())
        layoutPreviewWidgets();
    QScrollArea::resizeEvent(event);
}

void InputTexturesView::configureTextureClicked(Texture* tex)
{
    // Clicks reach the view queued: a second one in the same pass finds the first one's dialog up.
    if (windowInUse(this))
        return;
    // Custom textures are tested first, as they have a dialog of their own. A texture that is
    // neither custom nor part of a model file opens nothing.
    if (auto* adapter = dynamic_cast<CustomTextureAdapter*>(tex)) {
        mDialogs->configureCustomTexture(adapter);
    } else if (GraphicsModelFile* file = tex->modelFile()) {
        // The chooser's answer comes later: the texture's model may have been removed by then.
        mDialogs->configureTexture(tex, [this, project = mProject.toWeakRef(), file, name = file->filename(true)] {
            // Returns whether the chosen file may be used. The file pointer is only compared, and
            // the name was copied when the chooser opened, because the model may no longer exist
            // to be asked for it. The weak reference keeps a waiting chooser from holding a closed
            // project alive.
            if (projectStillHolds(project, file))
                return true;
            emit statusText(tr("The file chosen for a texture of %1 was not used: the model is no longer in the "
                               "project.")
                                .arg(WidgetText::shown(name)));
            return false;
        });
    }
    refresh();
}

void InputTexturesView::removeCustomTexture(CustomTextureAdapter* tex)
{
    // The adapter only stands for the custom texture; it is the project's list that deletes it.
    // The refresh then replaces the card that showed it.
    mProject->customTextures()->deleteTexture(tex->customTexture());
    refresh();
}

void InputTexturesView::addTextureClicked()
{
    if (windowInUse(this))
        return;
    QString start = GlobalSettings().lastTextureImportPath();
    // The last import folder is used while it still exists; otherwise the chooser starts in the
    // folder of the first material's model.
    if ((start.isEmpty() || !QFileInfo(start).isDir()) && !mMaterials.isEmpty())
        start = KernelPath::resolved(KernelPath::folderOf(mMaterials.first()->modelFile()->filename(false)));
    // The answer comes later, when the materials shown may have gone with their model: the file is offered
    // to those the card was clicked for that are still in the project.
    GFileDialog::openOpenFileName(
        this, tr("Select texture"), start, TextureImportFolder::fileFilter(),
        [this, project = mProject.toWeakRef(), asked = askedMaterials()](const QString& file) {
            // An empty answer changes nothing, not even the remembered folder.
            if (file.isEmpty())
                return;
            // Stored before the textures are offered, so the folder is remembered even if the
            // offer comes to nothing.
            GlobalSettings().setLastTextureImportPath(
                KernelPath::resolved(KernelPath::folderOf(KernelPath::absolute(file))));
            offerTextures({file}, project, asked);
        });
}

QStringList InputTexturesView::findImageFiles(const QStringList& paths)
{
    const QStringList extensions = ImageCache::supportedFileExtensions();
    DirectoryScanner scanner;
    scanner.setExtensions(extensions);
    QStringList images;
    for (const QString& path : paths) {
        // Folders are tested first, so one named "maps.png" is searched rather than taken as an
        // image. For files the last suffix counts, in lower case: "Wood.v2.PNG" is looked up as
        // "png".
        const QFileInfo info(path);
        if (info.isDir())
            images += scanner.findFilesRecursive(path);
        else if (extensions.contains(info.suffix().toLower()))
            images.append(path);
    }
    return images;
}

void InputTexturesView::handleDroppedTextureFiles(const QStringList& files)
{
    const QStringList images = findImageFiles(files);
    // The list is handed on whole, images included, when it holds no image or no material is
    // shown. Once there is an image to offer, only the images go further.
    if (images.isEmpty() || mMaterials.isEmpty()) {
        emit nonImageFilesDropped(files);
        return;
    }
    offerTextures(images, mProject.toWeakRef(), askedMaterials());
}

QList<InputTexturesView::AskedMaterial> InputTexturesView::askedMaterials() const
{
    // The model file and name are copied now because they cannot be read from a material that has
    // since been deleted. stillInProject() later compares them with what it finds.
    QList<AskedMaterial> asked;
    for (Material* material : std::as_const(mMaterials))
        asked.append({material, material->modelFile(), material->name()});
    return asked;
}

void InputTexturesView::offerTextures(const QStringList& images, const QWeakPointer<Project>& project,
                                      const QList<AskedMaterial>& asked)
{
    // Checked here as well as on the click, since drops and the file chooser's answer also arrive
    // here, possibly while another dialog is up.
    if (windowInUse(this))
        return;
    // Holds at least one material past the check below only if mProject is set and is the project
    // asked about, so mProject can be used without a further test.
    QList<Material*> materials;
    for (const AskedMaterial& material : asked) {
        if (Material* present = stillInProject(project, material))
            materials.append(present);
    }
    if (materials.isEmpty()) {
        emit statusText(asked.size() == 1
                            ? tr("The textures chosen for %1 were not added: it is no longer in the project.")
                                  .arg(headerText(QStringLiteral("material"), asked.first().name))
                            : tr("The textures chosen were not added: the materials they were chosen for are no "
                                 "longer in the project."));
        return;
    }
    // The answer comes later, when the materials shown (an add of models ends and selects its first) or
    // the project may have changed: it goes to the material it was asked about, if that is still there.
    mDialogs->chooseTextureTypes(this, images, mProject->textureTypes(), materials,
                                 [this, project, asked](const TextureCardDialogs::NewTextures& chosen) {
                                     addNewTextures(project, asked, chosen);
                                 });
}

// mProject is tested first because an expired reference and an absent project would both be null
// and compare equal.
bool InputTexturesView::projectStillHolds(const QWeakPointer<Project>& project, Property* node) const
{
    // Only the pointer is compared: a removed model took its scene with it.
    return mProject && project.toStrongRef() == mProject && mProject->allFilesMeshesAndMaterials().contains(node);
}

Material* InputTexturesView::stillInProject(const QWeakPointer<Project>& project, const AskedMaterial& asked) const
{
    // The pointer may be followed only once the project is known to hold it. The model file and
    // name then tell the material from a new one created at the same address; one renamed in the
    // meantime also counts as gone.
    if (!projectStillHolds(project, asked.material))
        return nullptr;
    return asked.material->modelFile() == asked.modelFile && asked.material->name() == asked.name ? asked.material
                                                                                                  : nullptr;
}

void InputTexturesView::addNewTextures(const QWeakPointer<Project>& project, const QList<AskedMaterial>& asked,
                                       const TextureCardDialogs::NewTextures& chosen)
{
    // Finds the record made when the dialog was opened, since its name can be reported even when
    // the material is gone.
    const auto offered = std::find_if(asked.cbegin(), asked.cend(),
                                      [&chosen](const AskedMaterial& a) { return a.material == chosen.material; });
    if (offered == asked.cend() || chosen.files.isEmpty())
        return;
    Material* material = stillInProject(project, *offered);
    if (!material) {
        emit statusText(tr("The textures chosen for %1 were not added: it is no longer in the project.")
                            .arg(headerText(QStringLiteral("material"), offered->name)));
        return;
    }
    // Files and types are paired by position, and the shorter list ends the loop: with three files
    // and two types the third file is not used.
    for (int i = 0; i < chosen.files.size() && i < chosen.types.size(); ++i) {
        const QString& type = chosen.types.at(i);
        const QString& file = chosen.files.at(i);
        Texture* texture = material->textureByType(type);
        if (!texture) {
            // The project's list gets the custom texture itself, while the material gets an
            // adapter that takes its place among the scene's textures.
            auto* custom = new CustomTexture(mProject.data(), material, type);
            custom->setFileName(file);
            mProject->customTextures()->add(custom, QString());
            material->addTexture(new CustomTextureAdapter(material->scene(), custom), custom->textureType());
        } else if (auto* adapter = dynamic_cast<CustomTextureAdapter*>(texture)) {
            adapter->customTexture()->setFileName(file);
        } else if (TextureFileMapping* mapping = texture->fileMapping()) {
            // A texture of the model itself is not replaced: only its mapping points to the new
            // file. Without a mapping the file is passed over.
            mapping->setMappedFileName(file);
        }
    }
    refresh();
}

void InputTexturesView::registerObserverForTypeMappingChange()
{
    // Starts from nothing each time, so repeated calls do not pile up registrations and those of
    // an earlier project do not linger.
    ChangeManager::instance()->unregister(static_cast<Observer*>(this));
    if (!mProject)
        return;
    TextureTypeList* types = mProject->textureTypes();
    // The list is watched as well as each type's mapped name, so that a change to the list leads
    // to a new round of registrations.
    types->registerObserver(this);
    for (int i = 0; i < types->count(); ++i)
        types->at(i)->mappedTypeNameProp()->registerObserver(this);
}

void InputTexturesView::observedObjectChanged(const Observable* changed)
{
    // After a change to the list, its present types must be registered, or later changes to the
    // mapped name of a new type would go unnoticed.
    if (mProject && changed == mProject->textureTypes())
        registerObserverForTypeMappingChange();
    refresh();
}

void InputTexturesView::dragEnterEvent(QDragEnterEvent* event)
{
    // With no material to take a texture, the drag is left to the parent widgets, where the
    // surrounding pane can accept the files as models.
    if (mMaterials.isEmpty()) {
        event->ignore();
        return;
    }
    mDragDrop.handleDragEnter(event);
}

void InputTexturesView::dropEvent(QDropEvent* event)
{
    mDragDrop.handleDropEvent(event);
}

} // namespace vx
