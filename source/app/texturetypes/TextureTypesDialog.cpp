#include "app/texturetypes/TextureTypesDialog.h"

#include "model/project/Project.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "qel_tools/widgets/GWrappingTextView.h"
#include "qel_tools/widgets/WidgetText.h"
#include "qel_tools/widgets/containers/ElidedLabel.h"
#include "ui_TextureTypesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

namespace vx {

namespace {

// The width of a type's drop-down, in characters: a long type does not widen the dialog.
constexpr int kTypeChars = 24;
// The conflicts' view is at most this many lines tall, and scrolls beyond: long names make long conflicts.
constexpr int kConflictLines = 12;

} // namespace

TextureTypesDialog::TextureTypesDialog(QWidget* parent, const QSharedPointer<Project>& project)
    : QDialog(parent, Qt::Sheet)
    , mUi(new Ui_TextureTypesDialog)
    , mProject(project)
{
    // A sheet belongs to its window: it blocks that window only.
    setWindowModality(Qt::WindowModal);
    mUi->setupUi(this);
    mUi->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    mUi->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    mUi->gridLayout->setSizeConstraint(QLayout::SetMinimumSize);
    // The conflicts name materials and types as their files hold them: plain text, a line of space between,
    // and a name longer than the line broken where the line ends rather than widening the dialog.
    mUi->errorLabel->setStyleSheet(QStringLiteral("color:red"));
    mUi->errorLabel->setHeightLimit(mUi->errorLabel->fontMetrics().height() * kConflictLines);
}

TextureTypesDialog::~TextureTypesDialog()
{
    delete mUi;
}

void TextureTypesDialog::buildRows()
{
    TextureTypeList* list = mProject->textureTypes();
    const QStringList allTypes = list->allTypes();
    for (int row = 0; row < list->count(); ++row) {
        const TextureTypeMapping* mapping = list->at(row);
        // A long type's name is cut in its middle, as long as the dialog is narrower than it.
        auto* label = new ElidedLabel(WidgetText::shown(mapping->originalTypeName()), mUi->mainWidget, Qt::ElideMiddle);
        auto* comboBox = new QComboBox(mUi->mainWidget);
        comboBox->setEditable(true);
        comboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        comboBox->setMinimumContentsLength(kTypeChars);
        // Each item shows its type as every message does and holds the type itself, which is what is saved.
        for (const QString& type : allTypes)
            WidgetText::addName(comboBox, type);
        WidgetText::chooseName(comboBox, mapping->mappedTypeName());
        // Typing changes the text, and two types may look alike: a change of either is a new choice.
        connect(comboBox, &QComboBox::currentTextChanged, this, &TextureTypesDialog::checkCurrentConfig);
        connect(comboBox, &QComboBox::currentIndexChanged, this, &TextureTypesDialog::checkCurrentConfig);
        mUi->gridLayout->addWidget(label, row, 0);
        mUi->gridLayout->addWidget(comboBox, row, 1);
        mOriginalTypes.append(mapping->originalTypeName());
        mComboBoxes.append(comboBox);
    }
    mUi->gridLayout->setVerticalSpacing(0);
    mUi->gridLayout->setColumnStretch(1, 100);
}

void TextureTypesDialog::openDialog()
{
    buildRows();
    checkCurrentConfig();
    connect(this, &QDialog::accepted, this, &TextureTypesDialog::updateMappingInProject, Qt::UniqueConnection);
    open();
}

void TextureTypesDialog::checkCurrentConfig()
{
    QStringList messages = mappingConflicts(comboboxTypes());
    if (messages.size() >= 4) {
        const int others = int(messages.size()) - 3;
        messages = messages.mid(0, 3);
        messages.append(tr("and %1 other errors...").arg(others));
    }
    mUi->errorLabel->setText(messages.join(QStringLiteral("\n\n")));
    mUi->errorLabel->setVisible(!messages.isEmpty());
    mUi->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(messages.isEmpty());
}

QHash<QString, QString> TextureTypesDialog::comboboxTypes() const
{
    QHash<QString, QString> types;
    for (int row = 0; row < mComboBoxes.size(); ++row)
        types.insert(mOriginalTypes.at(row), WidgetText::chosenName(mComboBoxes.at(row)));
    return types;
}

QStringList TextureTypesDialog::mappingConflicts(const QHash<QString, QString>& types) const
{
    QStringList messages;
    for (GraphicsModelFile* file : mProject->graphicsModelFiles(false)) {
        for (Material* material : file->scene()->allMaterials()) {
            QHash<QString, QString> originalByOutput;
            for (const QString& original : material->origTextureTypes()) {
                const QString output = types.value(original);
                const auto taken = originalByOutput.constFind(output);
                if (taken != originalByOutput.constEnd()) {
                    messages.append(
                        tr("Material %1 defines textures for %2 and %3, they cannot be mapped to same output type %4")
                            .arg(WidgetText::shown(material->name()), WidgetText::shown(original),
                                 WidgetText::shown(taken.value()), WidgetText::shown(output)));
                } else {
                    originalByOutput.insert(output, original);
                }
            }
        }
    }
    return messages;
}

void TextureTypesDialog::updateMappingInProject()
{
    TextureTypeList* list = mProject->textureTypes();
    for (int row = 0; row < list->count() && row < mComboBoxes.size(); ++row)
        list->at(row)->setMappedTypeName(WidgetText::chosenName(mComboBoxes.at(row)));
}

} // namespace vx
