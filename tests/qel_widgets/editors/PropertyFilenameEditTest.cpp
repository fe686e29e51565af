#include "EditorTestSupport.h"

#include "ModalScript.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GImageButton.h"
#include "qel_tools/widgets/editors/PropertyFilenameEdit.h"
#include "qel_tools/widgets/paths/GDirectoryEdit.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;

using namespace editortest;

namespace {

struct TwoPaths
{
    TwoPaths(bool directory)
        : description(QStringLiteral("texture"), QStringLiteral("Texture"), QStringLiteral("The image file"), directory)
    {
        edit.setProperties({&a, &b});
        w.add(edit);
    }
    GLineEdit* line() const { return edit.pathEdit()->lineEdit(); }

    Window w;
    GProject project{QStringLiteral("doc")};
    PropertyDescriptionFilename description;
    PropertyFilename a{&project, QStringLiteral("texture"), QStringLiteral("/maps/a.png")};
    PropertyFilename b{&project, QStringLiteral("texture"), QStringLiteral("/maps/b.png")};
    PropertyFilenameEdit edit{&w.widget, &description, &project};
};

} // namespace

TEST(PropertyFilenameEdit, TheKindOfPathEditFollowsTheDescription)
{
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory);
        TwoPaths paths(directory);
        GAbstractFilePathEdit* pathEdit = paths.edit.pathEdit();
        EXPECT_EQ(pathEdit->objectName(), QStringLiteral("PropertyFilenameEdit(texture)"));
        EXPECT_EQ(pathEdit->toolTip(), QStringLiteral("The image file"));
        EXPECT_EQ(qobject_cast<GDirectoryEdit*>(pathEdit) != nullptr, directory);
        if (auto* file = qobject_cast<GFileNameEdit*>(pathEdit)) {
            EXPECT_EQ(file->mode(), GFileNameEdit::Save);
            EXPECT_EQ(file->dialogTitle(), QStringLiteral("Select Texture"));
        } else {
            EXPECT_EQ(static_cast<GDirectoryEdit*>(pathEdit)->dialogTitle(), QStringLiteral("Select Texture"));
        }
        paths.edit.setProperties({});
        EXPECT_FALSE(pathEdit->isEnabled());
        EXPECT_EQ(paths.line()->text(), QString());
    }
}

// Regression: showing differing paths empties the field, and the field announces its empty text like
// any other; that announcement used to overwrite every selected path with an empty one.
TEST(PropertyFilenameEdit, ShowingMultipleValuesNeverWritesThemBack)
{
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory);
        TwoPaths paths(directory);
        EXPECT_TRUE(paths.edit.pathEdit()->isEnabled());
        EXPECT_EQ(paths.line()->text(), QString());
        EXPECT_EQ(paths.line()->placeholderText(), QStringLiteral("multiple values"));

        // Refreshes, re-validation and an explicit empty path are all the editor's own display.
        paths.b.setValue(GFileName(QStringLiteral("/maps/c.png")), QStringLiteral("elsewhere"));
        settle(paths.edit);
        paths.line()->revalidate();
        paths.edit.pathEdit()->setValue(GFileName());
        EXPECT_EQ(paths.a.value(), QStringLiteral("/maps/a.png"));
        EXPECT_EQ(paths.b.value(), QStringLiteral("/maps/c.png"));
        EXPECT_EQ(undoTexts(paths.project.undoStack()), QStringList{QStringLiteral("elsewhere")});

        // What the user types goes to both, as one step.
        paths.line()->setFocus();
        QTest::keyClicks(paths.line(), QStringLiteral("x"));
        EXPECT_EQ(paths.a.value(), QDir::home().filePath(QStringLiteral("x")));
        EXPECT_EQ(paths.b.value(), QDir::home().filePath(QStringLiteral("x")));
        EXPECT_EQ(paths.project.undoStack()->count(), 2);
        // Emptying the field afterwards is the user's choice and is written.
        QTest::keyClick(paths.line(), Qt::Key_Backspace);
        EXPECT_EQ(paths.a.value(), QString());
        EXPECT_EQ(paths.b.value(), QString());
        settle(paths.edit);
        EXPECT_EQ(paths.line()->placeholderText(), QString());
    }
}

// A document whose file lies in a folder, or that has none yet.
class FiledProject : public GProject
{
public:
    explicit FiledProject(const QString& folder)
        : GProject(QStringLiteral("doc"))
        , mFolder(folder)
    {
    }
    QString fileFolder() const override { return mFolder; }

private:
    QString mFolder;
};

// Regression: a typed relative folder was stored as typed, so the window's run took it against its
// own current folder and the saved project against the project's folder; "~/x" made a folder "~".
TEST(PropertyFilenameEdit, ATypedPathIsStoredAbsoluteWhereTheSavedDocumentFindsIt)
{
    const QString home = QDir::homePath();
    // A ".." steps out of a folder that is there, as the kernel takes it.
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid() && QDir(scratch.path()).mkdir(QStringLiteral("projects")));
    const QByteArray projects = QFile::encodeName(scratch.path() + QStringLiteral("/projects"));
    const struct
    {
        const char* folder; // of the document's file; empty for an untitled one
        const char* typed;
        QString stored;
    } cases[] = {
        {"/data/projects", "rel_out", QStringLiteral("/data/projects/rel_out")},
        {projects.constData(), "../out/./a/", scratch.path() + QStringLiteral("/out/a")},
        {"", "rel_out", home + QStringLiteral("/rel_out")},
        {"/data/projects", "~/x", home + QStringLiteral("/x")},
        {"/data/projects", "~", home},
        {"/data/projects", "~x", QStringLiteral("/data/projects/~x")},
        {"/data/projects", "/abs//out/", QStringLiteral("/abs/out")},
        // A folder's name may begin and end with spaces: trimmed, the run wrote another folder than named.
        {"/data/projects", " out ", QStringLiteral("/data/projects/ out ")},
        {"/data/projects", "/abs/out /", QStringLiteral("/abs/out ")},
        {"/data/projects", "   ", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.typed);
        Window w;
        FiledProject project{QString::fromUtf8(c.folder)};
        PropertyDescriptionFilename description(QStringLiteral("out"), QStringLiteral("Out"), QString(), true);
        PropertyFilename property{&project, QStringLiteral("out"), QStringLiteral("/before")};
        PropertyFilenameEdit edit{&w.widget, &description, &project};
        edit.setProperties({&property});
        w.add(edit);
        GLineEdit* line = edit.pathEdit()->lineEdit();

        typeOver(line, QString::fromUtf8(c.typed));
        settle(edit);
        EXPECT_EQ(property.value(), c.stored);
        // The field keeps what the user types until they are done with it.
        EXPECT_EQ(line->text(), QString::fromUtf8(c.typed));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(line->text(), c.stored);
        EXPECT_EQ(property.value(), c.stored);
    }
}

TEST(PropertyFilenameEdit, AChosenFolderIsOneStepForTheSelection)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    GFileDialog::setNativeDialogsAllowed(false);
    TwoPaths paths(true);
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(folder.path(), &seen));
    QTest::mouseClick(paths.edit.pathEdit()->findChild<GImageButton*>(), Qt::LeftButton);
    GFileDialog::setNativeDialogsAllowed(true);
    ASSERT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.caption, QStringLiteral("Select Texture"));
    EXPECT_EQ(paths.a.value(), folder.path());
    EXPECT_EQ(paths.b.value(), folder.path());
    EXPECT_EQ(undoTexts(paths.project.undoStack()),
              QStringList{QStringLiteral("'Texture' change (2x) ['Texture' change | 'Texture' change]")});
    settle(paths.edit);
    EXPECT_EQ(paths.line()->text(), folder.path());
}
