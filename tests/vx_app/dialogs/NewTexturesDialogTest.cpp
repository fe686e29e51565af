/*
 * Checks the dialog that assigns a texture type to each of several image files before they are
 * added to a material. The rows are read straight from its grid layout, and types are chosen by
 * keyboard, so conflicts, messages and the Ok button react as they do for a user. Results are read
 * back as two parallel lists, files and types, in which ignored rows are left out. The image paths
 * are invented, because the tests work on names alone.
 */
#include "SeenText.h"
#include "TextureDialogFixture.h"

#include "app/dialogs/NewTexturesDialog.h"
#include "model/project/TextureTypeMapping.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vx;

using namespace vxtest;

namespace {

// Background of a row in conflict; the coloured helper compares it exactly.
const QColor kErrorBase(255, 200, 200);

class NewTexturesDialogTest : public TextureDialogFixture
{
protected:
    void SetUp() override
    {
        TextureDialogFixture::SetUp();
        file = load(QStringLiteral("blender_multi_material/blender_multi_material.fbx"));
        ASSERT_TRUE(file);
        materials = file->scene()->allMaterials();
        // Tests index this list up to 2, so the count is fixed here before one of them relies on
        // it.
        ASSERT_EQ(materials.size(), 3);
    }

    // The prefix is eight characters long, and the label check in the first test cuts off exactly
    // that many.
    static QString image(const QString& name) { return QStringLiteral("/images/") + name; }
    static QStringList images(std::initializer_list<const char*> names)
    {
        QStringList result;
        for (const char* name : names)
            result.append(image(QString::fromLatin1(name)));
        return result;
    }

    // The grid has one row per file: the name label in column 0, the type drop-down in column 1
    // and the clear button in column 2.
    static QGridLayout* rows(NewTexturesDialog& dialog)
    {
        return qobject_cast<QGridLayout*>(dialog.findChild<QFrame*>(QStringLiteral("typeSelector"))->layout());
    }
    static QWidget* cell(NewTexturesDialog& dialog, int row, int column)
    {
        QLayoutItem* item = rows(dialog)->itemAtPosition(row, column);
        // An empty grid position has no item, so null is returned instead of being dereferenced.
        return item ? item->widget() : nullptr;
    }
    static QComboBox* typeBox(NewTexturesDialog& dialog, int row)
    {
        return qobject_cast<QComboBox*>(cell(dialog, row, 1));
    }
    // Chooses a type as a user does with the keyboard: focus the drop-down and type the name.
    static void choose(NewTexturesDialog& dialog, int row, const QString& type)
    {
        QComboBox* box = typeBox(dialog, row);
        box->setFocus();
        QTest::keyClicks(box, type);
        // The search could stop at another entry with the same beginning, so the full name is
        // confirmed.
        ASSERT_EQ(box->currentText(), type);
    }
    static void clearRow(NewTexturesDialog& dialog, int row)
    {
        QTest::mouseClick(qobject_cast<QToolButton*>(cell(dialog, row, 2)), Qt::LeftButton);
    }
    // Background and text must both carry the error colours; a row with just one of them counts as
    // not coloured.
    static bool coloured(NewTexturesDialog& dialog, int row)
    {
        return typeBox(dialog, row)->palette().color(QPalette::Base) == kErrorBase
               && typeBox(dialog, row)->palette().color(QPalette::Text) == QColor(Qt::red);
    }
    static QPushButton* ok(NewTexturesDialog& dialog)
    {
        return dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    }
    static QLabel* label(NewTexturesDialog& dialog, const char* name)
    {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name));
    }
    // Counts line breaks as conflict messages. Two rows sharing a type give one message and three
    // give two, so the first row with the type adds none.
    static int messageLines(NewTexturesDialog& dialog)
    {
        return int(label(dialog, "statusLabel")->text().count(QStringLiteral("<br/>")));
    }

    GraphicsModelFile* file = nullptr;
    QList<Material*> materials;
};

TEST_F(NewTexturesDialogTest, RowsArePreSetFromTheFileNamesAndOkHandsOverTheChosenTypes)
{
    // Two names suggest an albedo, at rows 0 and 3, and one suggests no type at all, so both
    // reasons for starting ignored occur.
    const QStringList files = images(
        {"monkey_basecolor.png", "readme_notes.png", "monkey_normal.png", "wood_albedo.png", "monkey_roughness.png"});
    NewTexturesDialog dialog(&window, files, project.textureTypes(), materials);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add textures"));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(rows(dialog)->rowCount(), 5);

    const QStringList expected = {QStringLiteral("Albedo"), QStringLiteral("- ignore -"), QStringLiteral("NormalMap"),
                                  QStringLiteral("- ignore -"), QStringLiteral("Roughness")};
    for (int row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(row);
        auto* name = qobject_cast<QLabel*>(cell(dialog, row, 0));
        // For example, "/images/monkey_normal.png" without its first eight characters is
        // "monkey_normal.png"; the full path remains in the tooltip.
        EXPECT_EQ(name->text(), files.at(row).mid(8));
        EXPECT_EQ(name->toolTip(), files.at(row));
        EXPECT_EQ(name->maximumWidth(), 255);
        EXPECT_EQ(typeBox(dialog, row)->currentText(), expected.at(row));
        EXPECT_EQ(typeBox(dialog, row)->itemText(0), QStringLiteral("- ignore -"));
        // The extra entry is "- ignore -" at index 0, the row that clearing returns to.
        EXPECT_EQ(typeBox(dialog, row)->count(), 1 + project.textureTypes()->allTypes().size());
        EXPECT_FALSE(coloured(dialog, row));
    }
    // The second file that names an albedo starts ignored, so nothing starts in conflict.
    EXPECT_TRUE(ok(dialog)->isEnabled());
    EXPECT_TRUE(label(dialog, "skippedFilesLabel")->text().isEmpty());

    ModalScript script;
    // Queued before exec(), which blocks until the dialog closes and so has to be answered from
    // inside.
    script.then([&](QWidget* modal) {
        EXPECT_EQ(modal, &dialog);
        choose(dialog, 1, QStringLiteral("Emissive"));
        QTest::mouseClick(ok(dialog), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Row 1 has been given a type and row 3 is still ignored, so files 0, 1, 2 and 4 remain.
    // Position n in this list belongs to position n in the list of types below.
    EXPECT_EQ(dialog.mappedTextureFiles(), QStringList({files.at(0), files.at(1), files.at(2), files.at(4)}));
    EXPECT_EQ(dialog.textureTypes(), QStringList({QStringLiteral("Albedo"), QStringLiteral("Emissive"),
                                                  QStringLiteral("NormalMap"), QStringLiteral("Roughness")}));
    EXPECT_EQ(steps(), 0) << "the dialog itself changes nothing";
}

TEST_F(NewTexturesDialogTest, SharedTypesColourTheirRowsAndDisableOkUntilCleared)
{
    NewTexturesDialog dialog(&window, images({"a_albedo.png", "b.png", "c_normal.png", "d.png"}),
                             project.textureTypes(), materials);
    // Shown without exec(), so the test keeps control between the edits. Without show() the
    // visibility checks would report false for every child widget.
    dialog.show();
    QLabel* status = label(dialog, "statusLabel");
    EXPECT_FALSE(status->isVisible());

    // Row 0 already proposes Albedo from its file name, so this choice creates the conflict, and
    // both rows are marked, not just the later one.
    choose(dialog, 1, QStringLiteral("Albedo"));
    EXPECT_TRUE(coloured(dialog, 0));
    EXPECT_TRUE(coloured(dialog, 1));
    EXPECT_FALSE(coloured(dialog, 2));
    EXPECT_FALSE(ok(dialog)->isEnabled());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(vxtest::seenText(status).trimmed(),
              QStringLiteral("Only one texture can be set for each type (Albedo)."));
    EXPECT_TRUE(status->text().contains(QStringLiteral("<span style='color:red'>")));

    choose(dialog, 3, QStringLiteral("Albedo"));
    EXPECT_EQ(messageLines(dialog), 2);
    EXPECT_TRUE(coloured(dialog, 3));

    // Removes the third user of the type. Rows 0 and 1 still share it, so one message stays and Ok
    // remains disabled.
    clearRow(dialog, 3);
    EXPECT_EQ(typeBox(dialog, 3)->currentIndex(), 0);
    EXPECT_EQ(messageLines(dialog), 1);
    EXPECT_FALSE(coloured(dialog, 3));
    EXPECT_FALSE(ok(dialog)->isEnabled());

    // Clearing one of the last two settles the conflict for both: row 1 keeps Albedo and loses its
    // colour although it was not touched.
    clearRow(dialog, 0);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(coloured(dialog, row)) << row;
    EXPECT_TRUE(ok(dialog)->isEnabled());
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(dialog.textureTypes(), QStringList({QStringLiteral("Albedo"), QStringLiteral("NormalMap")}));
}

TEST_F(NewTexturesDialogTest, AtMostTwentyFilesAreOfferedAndTheNoteCountsTheRest)
{
    struct Case
    {
        int files;
        int rows;
        QString note;
    };
    // The cases sit at the limit and beyond it: 20 files leave none over, 21 leave one and get the
    // singular note, and 25 leave 5 and get the plural with the number.
    const Case cases[] = {
        {20, 20, QString()},
        {21, 20, QStringLiteral("There is one more texture which has been skipped.")},
        {25, 20, QStringLiteral("There are 5 more texturess which have been skipped.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        QStringList files;
        // The names layer0.png, layer1.png and so on suggest no type, so the rows start ignored.
        for (int i = 0; i < c.files; ++i)
            files.append(image(QStringLiteral("layer%1.png").arg(i)));
        NewTexturesDialog dialog(&window, files, project.textureTypes(), materials);
        EXPECT_EQ(rows(dialog)->rowCount(), c.rows);
        EXPECT_EQ(label(dialog, "skippedFilesLabel")->text(), c.note);
        // The last row holds the twentieth file, layer19.png, which shows that the files kept are
        // the first ones in their given order.
        EXPECT_EQ(qobject_cast<QLabel*>(cell(dialog, c.rows - 1, 0))->toolTip(), files.at(c.rows - 1));
        // All rows ignored: nothing to hand over, and nothing stops "Ok".
        EXPECT_TRUE(ok(dialog)->isEnabled());
        EXPECT_TRUE(dialog.mappedTextureFiles().isEmpty());
        EXPECT_TRUE(dialog.textureTypes().isEmpty());
    }
}

TEST_F(NewTexturesDialogTest, AFileNamedTwiceGetsOneRow)
{
    NewTexturesDialog dialog(&window, images({"x_albedo.png", "x_albedo.png", "y.png"}), project.textureTypes(),
                             materials);
    // Three names with one repeated make two rows, and the repeated path is handed over once.
    EXPECT_EQ(rows(dialog)->rowCount(), 2);
    EXPECT_EQ(dialog.mappedTextureFiles(), QStringList({image(QStringLiteral("x_albedo.png"))}));
    EXPECT_EQ(dialog.textureTypes(), QStringList({QStringLiteral("Albedo")}));
}

TEST_F(NewTexturesDialogTest, TheMaterialIsChosenOnlyWhenThereIsAChoice)
{
    {
        NewTexturesDialog dialog(&window, images({"a.png"}), project.textureTypes(), materials);
        dialog.show();
        EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("materialWidget"))->isVisible());
        auto* box = dialog.findChild<QComboBox*>(QStringLiteral("materialComboBox"));
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(2), materials.at(2)->name());
        EXPECT_EQ(dialog.selectedMaterial(), materials.at(0));
        box->setFocus();
        // Moves the selection from index 0 to 1; the dialog must report the material at the new
        // position.
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(dialog.selectedMaterial(), materials.at(1));
    }
    {
        // The single material passed is the third of the model, so the result must come from the
        // list given and not from the model's first material.
        NewTexturesDialog dialog(&window, images({"a.png"}), project.textureTypes(), {materials.at(2)});
        dialog.show();
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("materialWidget"))->isVisible());
        EXPECT_EQ(dialog.selectedMaterial(), materials.at(2));
    }
    {
        // Without files or materials the dialog must still open: there is no material to report,
        // the file rows and their label are hidden, and Ok stays usable.
        NewTexturesDialog dialog(&window, {}, project.textureTypes(), {});
        dialog.show();
        EXPECT_EQ(dialog.selectedMaterial(), nullptr);
        EXPECT_FALSE(dialog.findChild<QFrame*>(QStringLiteral("typeSelector"))->isVisible());
        EXPECT_FALSE(label(dialog, "importLabel")->isVisible());
        EXPECT_TRUE(ok(dialog)->isEnabled());
    }
}

TEST_F(NewTexturesDialogTest, CancelRejects)
{
    NewTexturesDialog dialog(&window, images({"a_albedo.png"}), project.textureTypes(), materials);
    ModalScript script;
    script.then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Confirms that the scripted Escape key closed the dialog, so the rejection did not come from
    // elsewhere.
    EXPECT_EQ(script.answered(), 1);
}

} // namespace
