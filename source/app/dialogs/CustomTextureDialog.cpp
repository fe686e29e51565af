/*
 * One dialog does two jobs: it edits a custom texture that a material already has, or collects the
 * values for a new one. The opening methods fill the widgets and set one of mTexture and mAddTo
 * while clearing the other. As open() returns at once, that pointer and the widgets' contents
 * carry the state until the user answers. Acceptance leads to applyAnswer, which reads the
 * pointers to choose between changing the record and creating one, then announces the change.
 * Removal goes another way: the dialog is rejected and the owner is asked by signal.
 */
#include "app/dialogs/CustomTextureDialog.h"

#include "app/dialogs/TextureImportFolder.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/Project.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/WidgetText.h"
#include "ui_CustomTextureDialog.h"

#include <QSet>
#include <QStandardItemModel>

#include <utility>

namespace vx {

CustomTextureDialog::CustomTextureDialog(QWidget* parent)
    : QDialog(parent, Qt::Sheet)
    , ui(new Ui_CustomTextureDialog)
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    ui->fileName->setMode(GFileNameEdit::Open);
    // The owner hears of a removal queued, after configureTexture has returned.
    qRegisterMetaType<CustomTextureAdapter*>("vx::CustomTextureAdapter*");
    connect(ui->removeTexture, &QPushButton::clicked, this, &CustomTextureDialog::removeButtonClicked);
    // Applying hangs on accepted, since open() returns before there is an answer; a rejected
    // dialog never reaches applyAnswer.
    connect(this, &QDialog::accepted, this, &CustomTextureDialog::applyAnswer);
}

CustomTextureDialog::~CustomTextureDialog()
{
    delete ui;
}

void CustomTextureDialog::configureTexture(CustomTextureAdapter* texture)
{
    CustomTexture* record = texture ? texture->customTexture() : nullptr;
    Project* project = texture ? texture->project() : nullptr;
    Material* material = record && project ? record->findMaterial(project) : nullptr;
    GraphicsModelFile* modelFile = texture ? texture->modelFile() : nullptr;
    // A null project needs no test of its own, as it leaves the material null. In all these cases
    // the dialog stays closed and the two pointers keep their values.
    if (!record || !material || !modelFile)
        return;

    ui->fileName->setValue(record->fileName(false));
    initTextureTypeDropdown(project, material, record->textureType());
    initUVSetDropdown(modelFile, texture->uvSet());
    ui->removeTexture->show();
    ui->title->setText(tr("Configure texture"));
    mTexture = texture;
    // Must be cleared: applyAnswer looks at mAddTo first, so one left from an earlier addition
    // would turn OK into another addition.
    mAddTo = nullptr;
    open();
}

void CustomTextureDialog::applyToTexture()
{
    CustomTexture* record = mTexture->customTexture();
    Project* project = mTexture->project();
    // Looked up again rather than kept from configureTexture; when the record's material is not
    // found, none of the fields is written.
    Material* material = record->findMaterial(project);
    if (!material)
        return;
    record->setFileName(ui->fileName->value());
    record->setUvSet(WidgetText::chosenName(ui->uvSet));
    // Read before setTextureType overwrites it, because removeTexture needs the type the material
    // still lists the texture under.
    const QString oldType = record->textureType();
    const QString newType = WidgetText::chosenName(ui->textureType);
    // A type that is no longer among the project's types has no item, so nothing is selected; that
    // is no choice of an empty type.
    if (!newType.isEmpty() && oldType != newType) {
        // The material may create the new type's mapping; that belongs to this step.
        GUndoMacroBlock step = project->undoStack()->createMacroBlock(QStringLiteral("set texture type"));
        // The order moves the texture from one type to the other. Going from "bump" to "normal",
        // the material first gives up its "bump" entry, the record then says "normal", and the
        // same adapter is added under "normal". Without the removal the material would keep the
        // entry for the old type.
        material->removeTexture(oldType);
        record->setTextureType(newType);
        material->addTexture(mTexture, newType);
    }
}

void CustomTextureDialog::addTexture(Material* material)
{
    Project* project = material ? material->project() : nullptr;
    GraphicsModelFile* modelFile = material ? material->modelFile() : nullptr;
    // Checked before the chooser opens, because addChosenTexture uses both without testing them.
    if (!project || !modelFile)
        return;
    GFileDialog::openOpenFileName(this, tr("Select texture"), TextureImportFolder::startFolder(modelFile),
                                  TextureImportFolder::fileFilter(), [this, material](const QString& chosen) {
                                      // A cancelled chooser gives an empty name, and the addition
                                      // ends there with the dialog unopened.
                                      if (!chosen.isEmpty())
                                          addChosenTexture(material, chosen);
                                  });
}

// Needs a material that has a project and a model file. Nothing is created here: the values wait
// in the widgets until addToMaterial reads them.
void CustomTextureDialog::addChosenTexture(Material* material, const QString& chosen)
{
    Project* project = material->project();
    GraphicsModelFile* modelFile = material->modelFile();
    ui->fileName->setValue(chosen);
    ui->fileName->setDefaultDirectory(TextureImportFolder::startFolder(modelFile));
    // The empty current type asks for the first type that is still free.
    initTextureTypeDropdown(project, material, QString());
    initUVSetDropdown(modelFile, QString());
    // There is nothing to remove yet: mTexture is null while adding, and removeButtonClicked would
    // emit it as it is.
    ui->removeTexture->hide();
    ui->title->setText(QStringLiteral("<b>") + tr("Add texture") + QStringLiteral("</b>"));
    // No selection means that the material has all of the project's types already, or that the
    // project has none; an error is shown in place of the dialog.
    if (ui->textureType->currentIndex() < 0) {
        GMessageBox::showError(tr("No more textures supported"),
                               Error(tr("All texture types are already defined for this material")), QString(), this);
        return;
    }
    mTexture = nullptr;
    mAddTo = material;
    open();
}

// Runs with mAddTo set, which applyAnswer has tested. The inner block ends the undo step before
// the folder is remembered.
void CustomTextureDialog::addToMaterial()
{
    Material* material = mAddTo;
    Project* project = material->project();
    const QString type = WidgetText::chosenName(ui->textureType);
    {
        // One step for the whole addition, not one per field of a record that is not yet listed.
        GUndoMacroBlock step = project->undoStack()->createMacroBlock(QStringLiteral("add texture"));
        auto* record = new CustomTexture(project, material, type);
        // Both fields are filled in before the record joins the project's list, so it is complete
        // by the time it is listed.
        record->setFileName(ui->fileName->value());
        record->setUvSet(WidgetText::chosenName(ui->uvSet));
        project->customTextures()->add(record, QString());
        material->addTexture(new CustomTextureAdapter(material->scene(), record), type);
    }
    // Takes the name the field holds at OK, which need not be the one first picked in the chooser.
    TextureImportFolder::remember(ui->fileName->value());
}

void CustomTextureDialog::applyAnswer()
{
    if (mAddTo)
        addToMaterial();
    else if (mTexture)
        applyToTexture();
    else
        return;
    emit textureChanged();
}

void CustomTextureDialog::removeButtonClicked()
{
    // Rejecting first closes the dialog without accepted, so edits made in it are dropped.
    // mTexture survives the rejection and can still be handed on.
    reject();
    emit removeTexture(mTexture);
}

// Fills the list with all the project's types and disables those the material has, except the
// current one. With types A, B and C and A taken, an empty currentType selects B (row 1), while
// currentType A keeps A enabled and selects row 0. A current type that is not listed selects
// nothing.
void CustomTextureDialog::initTextureTypeDropdown(Project* project, Material* material, const QString& currentType)
{
    // Relies on the combo box's standard item model, whose items can be disabled one by one.
    auto* model = qobject_cast<QStandardItemModel*>(ui->textureType->model());
    model->clear();
    const QStringList taken = material->textureTypes();
    int selected = -1;
    for (const QString& type : project->textureTypes()->allTypes()) {
        // Shown as every message shows it, holding the type itself, which is what is saved.
        auto* item = new QStandardItem(WidgetText::shown(type));
        item->setData(type, Qt::UserRole);
        const bool current = type == currentType;
        item->setEnabled(current || !taken.contains(type));
        model->appendRow(item);
        if (selected < 0 && (currentType.isEmpty() ? item->isEnabled() : current))
            selected = model->rowCount() - 1;
    }
    // Set even when it is -1, since a combo box may select a row by itself once the first one is
    // added; callers read "no choice" from the missing selection.
    ui->textureType->setCurrentIndex(selected);
}

void CustomTextureDialog::initUVSetDropdown(GraphicsModelFile* modelFile, const QString& currentUvSet)
{
    QStringList names = collectAllUsedUVSets(modelFile);
    // The names come out of a hash set in no fixed order; sorting gives the same list each time.
    names.sort(Qt::CaseSensitive);
    ui->uvSet->clear();
    // Shown as every message shows it, holding the uv set itself, which is what is saved.
    for (const QString& name : std::as_const(names))
        WidgetText::addName(ui->uvSet, name);
    // With one name or none there is nothing to choose, so the field is hidden. It is filled all
    // the same, and OK reads its value either way.
    const bool choice = names.size() >= 2;
    ui->uvSet->setVisible(choice);
    ui->uvSetLabel->setVisible(choice);
    WidgetText::chooseName(ui->uvSet, currentUvSet);
}

// Gathers the names over all polygon lists of all meshes, each once: lists using "map1", "map1"
// and "uv2" give two names, enough to show the field. A null model file, or one without a scene,
// gives an empty list.
QStringList CustomTextureDialog::collectAllUsedUVSets(GraphicsModelFile* modelFile)
{
    QSet<QString> names;
    if (Scene* scene = modelFile ? modelFile->scene() : nullptr)
        for (const Mesh* mesh : scene->meshes())
            for (const PolygonList* list : mesh->polygonLists())
                names.insert(list->uvSet());
    return QStringList(names.begin(), names.end());
}

} // namespace vx
