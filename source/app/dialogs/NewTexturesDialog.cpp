/*
 * Lets the user give each of several new image files a texture type, or ignore it, and pick the
 * material they are meant for. The constructor reduces the files to a unique, limited list, and
 * initDialog builds one row for each. From then on every change of a row's drop-down runs
 * validate, which allows OK only while no type is chosen twice. The caller reads the result from
 * mappedTextureFiles and textureTypes, whose entries match by position, and from selectedMaterial.
 * mFiles holds the row order, mComboBoxes finds a row's drop-down by path, and index 0 of a
 * drop-down stands for ignoring the file.
 */
#include "app/dialogs/NewTexturesDialog.h"

#include "app/WidgetStyles.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/WidgetText.h"
#include "ui_NewTexturesDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include <utility>

namespace vx {

NewTexturesDialog::NewTexturesDialog(QWidget* parent, const QList<QString>& files, const TextureTypeList* types,
                                     const QList<Material*>& materials)
    : QDialog(parent, Qt::Sheet)
    , ui(new Ui_NewTexturesDialog)
    , mMaterials(materials)
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    ui->statusLabel->setTextFormat(Qt::RichText);

    // A file named twice would get two rows but only one drop-down behind them, and the caller would
    // receive it twice under one type.
    QList<QString> unique;
    // Keeps the order in which the files first appear, which becomes the order of the rows and of
    // the results.
    for (const QString& file : files)
        if (!unique.contains(file))
            unique.append(file);
    const QList<QString> shown = unique.mid(0, kMaxFiles);
    // Counted after duplicates are gone, so a file named twice does not count as skipped; the
    // label is set only when the limit cut something off.
    const qsizetype skipped = unique.size() - shown.size();
    if (skipped == 1)
        ui->skippedFilesLabel->setText(tr("There is one more texture which has been skipped."));
    else if (skipped > 1)
        ui->skippedFilesLabel->setText(tr("There are %1 more texturess which have been skipped.").arg(skipped));

    QList<QString> materialNames;
    for (const Material* material : materials)
        materialNames.append(WidgetText::shown(material->name())); // chosen by its place
    // Without a type list the drop-downs offer nothing but the ignore entry.
    initDialog(shown, types ? types->allTypes() : QStringList(), materialNames);
}

NewTexturesDialog::~NewTexturesDialog()
{
    delete ui;
}

QString NewTexturesDialog::ignoreText() const
{
    return tr("- ignore -");
}

void NewTexturesDialog::initDialog(const QList<QString>& files, const QList<QString>& typeNames,
                                   const QList<QString>& materialNames)
{
    mFiles = files;
    ui->materialComboBox->addItems(materialNames);
    // A single material leaves nothing to choose, but its entry stays current in the hidden box,
    // so selectedMaterial still returns it.
    ui->materialWidget->setVisible(materialNames.size() >= 2);

    auto* grid = new QGridLayout(ui->typeSelector);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(3);
    grid->setHorizontalSpacing(0);
    ui->typeSelector->setStyleSheet(WidgetStyles::GroupBoxStyle);

    const GIcon clearIcon(QStringLiteral(":/qel_tools/icons/small_clear.svg"));
    QStringList guessed;
    for (int row = 0; row < files.size(); ++row) {
        const QString& path = files.at(row);
        const QString name = QFileInfo(path).fileName();
        // Only the first file that points to a type is pre-set to it; two pre-set rows would start
        // in conflict.
        QString guess = TextureTypeList::guessTypeFromFilename(name);
        // For two files that both suggest "normal", the first row is set to it and the second
        // stays on ignore. An empty guess is appended too, without effect, as emptiness is tested
        // before the lookup.
        if (!guess.isEmpty() && guessed.contains(guess))
            guess.clear();
        else
            guessed.append(guess);

        auto* label = new QLabel(ui->typeSelector);
        WidgetText::setPlainText(label, WidgetText::shown(name));
        label->setToolTip(WidgetHelper::nameToolTip(path));
        // Leaves 200 pixels of the dialog's present width for the drop-down and the clear button;
        // the full path is in the tool tip.
        label->setMaximumWidth(width() - 200);
        label->setContentsMargins(0, 0, 15, 0);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);

        auto* comboBox = new QComboBox(ui->typeSelector);
        comboBox->addItem(ignoreText());
        // Each type shown as every message shows it, holding the type itself, which the caller receives.
        for (const QString& type : typeNames)
            WidgetText::addName(comboBox, type);
        if (!guess.isEmpty())
            WidgetText::chooseName(comboBox, guess);
        grid->addWidget(comboBox, row, 1, Qt::AlignRight | Qt::AlignVCenter);
        // Connected after the guess is set. validate walks all of mFiles and uses each file's
        // drop-down without a null test, but mComboBoxes is complete only when this loop ends, so
        // a change signalled earlier would meet a missing entry.
        connect(comboBox, &QComboBox::currentIndexChanged, this, &NewTexturesDialog::validate);

        auto* clear = new QToolButton(ui->typeSelector);
        clear->setIcon(clearIcon);
        clear->setIconSize(QSize(10, 10));
        clear->setFixedSize(20, 20);
        clear->setStyleSheet(WidgetStyles::ToolButton);
        clear->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(clear, row, 2, Qt::AlignVCenter);
        // Going back to index 0 emits the change signal, so validate runs as it does after a
        // choice by hand. With the combo box as context, the connection ends when the box does.
        connect(clear, &QToolButton::clicked, comboBox, [comboBox] { comboBox->setCurrentIndex(0); });

        // Keyed by the full path, so files of the same name in different folders keep separate
        // rows.
        mComboBoxes.insert(path, comboBox);
    }
    grid->setColumnStretch(0, 100);
    grid->setColumnStretch(1, 0);

    if (files.isEmpty()) {
        ui->importLabel->hide();
        ui->typeSelector->hide();
    }
    const QSize hint = grid->sizeHint();
    // The width is the rows' need plus 40, at most 1024: a hint of 600 gives 640, one of 1000
    // gives 1024.
    resize(qMin(hint.width() + 40, 1024), hint.height());
    // The pre-set rows sent no signal, so the status text and the OK button need this first run.
    validate();
}

// Rebuilds the whole state on each run instead of following single changes. With three rows set to
// "normal", the first is noted in byType, and the second and third each add a message and turn
// red. Ignored rows are passed over, so several may ignore at once. With no rows the result is
// valid.
bool NewTexturesDialog::validate()
{
    QString message;
    QHash<QString, QComboBox*> byType;
    bool valid = true;
    // Rows in their order, so the messages read top to bottom.
    for (const QString& file : std::as_const(mFiles)) {
        QComboBox* comboBox = mComboBoxes.value(file);
        // A type may be named as the first item reads; that item is the only one that ignores.
        const QString type = WidgetText::chosenName(comboBox);
        bool error = false;
        if (comboBox->currentIndex() != 0) {
            if (QComboBox* first = byType.value(type)) {
                error = true;
                message += tr("<span style='color:red'>Only one texture can be set for each type (%1).</span><br/>")
                               .arg(WidgetText::nameInMarkup(type));
                // The first row was marked as fine on its own pass; it turns red here, and as the
                // loop does not come back to it, the mark stays until the next run.
                setComboBoxError(first, true);
            } else {
                byType.insert(type, comboBox);
            }
        }
        // Also clears the mark left by an earlier run when the row is no longer in conflict.
        setComboBoxError(comboBox, error);
        valid = valid && !error;
    }
    // Rich text folds runs of white space; a type's name keeps its own.
    ui->statusLabel->setText(message.isEmpty() ? QString()
                                               : QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(message));
    ui->statusLabel->setVisible(!message.isEmpty());
    ui->okButton->setEnabled(valid);
    return valid;
}

// Starts from a default palette each time, so a call without error drops the red colours set
// before.
void NewTexturesDialog::setComboBoxError(QComboBox* comboBox, bool error)
{
    QPalette palette;
    if (error) {
        palette.setColor(QPalette::Text, Qt::red);
        palette.setColor(QPalette::Base, QColor(255, 200, 200, 255));
    }
    comboBox->setPalette(palette);
}

// Applies the same test in the same order as textureTypes, which keeps the two lists parallel.
// With a.png ignored, b.png as "normal" and c.png as "bump", this gives b.png, c.png and the other
// gives "normal", "bump". A change to one must be made in both.
QStringList NewTexturesDialog::mappedTextureFiles() const
{
    QStringList result;
    for (const QString& file : mFiles)
        if (mComboBoxes.value(file)->currentIndex() != 0)
            result.append(file);
    return result;
}

QStringList NewTexturesDialog::textureTypes() const
{
    QStringList result;
    for (const QString& file : mFiles) {
        const QComboBox* comboBox = mComboBoxes.value(file);
        if (comboBox->currentIndex() != 0)
            result.append(WidgetText::chosenName(comboBox));
    }
    return result;
}

Material* NewTexturesDialog::selectedMaterial() const
{
    const int index = ui->materialComboBox->currentIndex();
    // The drop-down was filled in the order of mMaterials, so its index selects the material even
    // when two share a name. Without materials the index is -1 and the result is null.
    return index >= 0 && index < mMaterials.size() ? mMaterials.at(index) : nullptr;
}

} // namespace vx
