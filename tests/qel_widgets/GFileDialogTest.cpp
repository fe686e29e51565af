/*
 * Checks the GFileDialog helpers that build filter strings and save names, and then the dialogs
 * themselves, driven by scripted users. A dialog test queues its steps on a ModalScript first and
 * makes the call after that, because the call returns with the dialog still up and the answer
 * reaches a callback later. answerOf() turns that callback into a value to compare, and the Seen
 * structs keep what the dialog showed. The fixture switches native dialogs off, as the steps work
 * on Qt's own dialog widgets, and gives each test a temporary folder.
 */
#include "qel_tools/widgets/GFileDialog.h"

#include "Answered.h"
#include "HostileNames.h"
#include "ModalScript.h"
#include "SeenText.h"

#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GNestedLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>

using namespace vx;

using vxtest::answerOf;
using vxtest::ModalScript;
using vxtest::SeenFileDialog;

namespace {

// Appends the pairs in the order given and keeps repeated extensions. Order matters to callers:
// the first extension is the one added to a save name that has no listed one.
KeyValueList<QString> typeList(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    KeyValueList<QString> list;
    for (const auto& [extension, description] : pairs)
        list.append(QString::fromUtf8(extension), QString::fromUtf8(description));
    return list;
}

class GFileDialogDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The switch is static and so outlasts the fixture object. GoogleTest runs TearDown() even
        // when the assertion below fails, so it is turned on again in that case too.
        GFileDialog::setNativeDialogsAllowed(false);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { GFileDialog::setNativeDialogsAllowed(true); }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
};

using Name = GFileDialog::NameAnswered;

} // namespace

TEST(KeyValueList, KeepsInsertionOrderAndTheLaterValueOfARepeatedKey)
{
    KeyValueList<QString> list;
    list.append(QStringLiteral(".b"), QStringLiteral("B"));
    list.append(QStringLiteral(".a"), QStringLiteral("A"));
    list.append(QStringLiteral(".b"), QStringLiteral("B2"));
    // The keys hold the repeated one twice, while a lookup by key finds just the later value. Code
    // that walks the keys and looks each up therefore meets "B2" twice, as the last case of the
    // filter strings shows for "A2".
    EXPECT_EQ(list.keys(), (QStringList{QStringLiteral(".b"), QStringLiteral(".a"), QStringLiteral(".b")}));
    EXPECT_EQ(list.value(QStringLiteral(".b")), QStringLiteral("B2"));
    // A missing key gives a default value and no error. QString compares null and empty as equal,
    // so this doesn't tell the two apart.
    EXPECT_EQ(list.value(QStringLiteral(".missing")), QString());
}

TEST(GFileDialog, FilterStrings)
{
    const struct
    {
        // The entry for all known types comes first and needs at least two listed types; the one
        // for all files comes last. Entries are joined with ";;", the separator Qt's file dialogs
        // split on.
        KeyValueList<QString> types;
        bool allFiles;
        bool allKnownTypes;
        const char* expected;
    } cases[] = {
        {{}, false, false, ""},
        {{}, true, false, "All files (*.*)"},
        {{}, true, true, "All files (*.*)"},
        {typeList({{".fbx", "Models"}}), false, false, "Models (*.fbx)"},
        // One type gives no "All known types" entry.
        {typeList({{".vx3d", "Vellumix3D Project"}}), false, true, "Vellumix3D Project (*.vx3d)"},
        {typeList({{".a", "A"}, {".b", "B"}}), false, true, "All known types (*.a *.b);;A (*.a);;B (*.b)"},
        {typeList({{".a", "A"}, {".b", "B"}}), true, true,
         "All known types (*.a *.b);;A (*.a);;B (*.b);;All files (*.*)"},
        {typeList({{".a", "A"}, {".b", "B"}}), true, false, "A (*.a);;B (*.b);;All files (*.*)"},
        // A key listed twice yields two entries, both with the later description.
        {typeList({{".a", "A"}, {".a", "A2"}}), false, false, "A2 (*.a);;A2 (*.a)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(GFileDialog::buildFilterFromMap(c.types, c.allFiles, c.allKnownTypes), QString::fromUtf8(c.expected));
    }
}

TEST(GFileDialog, SaveNamesEndInAListedExtension)
{
    const auto project = typeList({{".vx3d", "Vellumix3D Project"}});
    const auto images = typeList({{".png", "PNG"}, {".jpg", "JPEG"}});
    const struct
    {
        // A name that ends in any listed extension is kept, so "a.jpg" stays although ".png" is
        // listed first. Otherwise the first extension is appended and nothing is replaced: "a.tif"
        // becomes "a.tif.png". The comparison is case-sensitive, hence "project.VX3D.vx3d". An
        // empty answer stays empty, so a cancelled dialog can't turn into a file called ".vx3d".
        KeyValueList<QString> types;
        const char* answer;
        const char* expected;
    } cases[] = {
        {project, "/p/project", "/p/project.vx3d"},
        {project, "/p/project.vx3d", "/p/project.vx3d"},
        {project, "/p/project.VX3D", "/p/project.VX3D.vx3d"},
        {images, "/p/a.jpg", "/p/a.jpg"},
        {images, "/p/a.tif", "/p/a.tif.png"},
        {{}, "/p/scene", "/p/scene"},
        {project, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(GFileDialog::withListedExtension(QString::fromUtf8(c.answer), c.types),
                  QString::fromUtf8(c.expected));
    }
}

TEST(GFileDialog, TheDesktopTypesRegisterNoOverlayIcons)
{
    EXPECT_FALSE(GFileDialog::usesOverlayIcons());
    EXPECT_TRUE(GFileDialog::listOfRegisteredOverlayIcons().isEmpty());
}

TEST_F(GFileDialogDialogs, SaveDialogShowsTheTypesAndAppendsTheFirstExtension)
{
    SeenFileDialog seen;
    ModalScript script;
    // The typed name has no extension, so the answer shows the one added after the dialog: "scene"
    // becomes "scene.fbx", as ".fbx" is listed before ".obj".
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("scene")), &seen));
    const std::optional<QString> answer = answerOf<QString>([&](Name answered) {
        GFileDialog::openSaveFileName(nullptr, QStringLiteral("Enter save file name"), folder.path(),
                                      typeList({{".fbx", "Models"}, {".obj", "OBJ"}}), true, true, false, answered);
    });
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(answer, path(QStringLiteral("scene.fbx")));
    EXPECT_EQ(seen.caption, QStringLiteral("Enter save file name"));
    EXPECT_TRUE(seen.saving);
    // The last flag of the call is false here and leaves the overwrite question on; the test that
    // switches the question off passes true.
    EXPECT_TRUE(seen.confirmsOverwrite);
    EXPECT_EQ(seen.directory, QDir(folder.path()).absolutePath());
    EXPECT_EQ(seen.nameFilters,
              (QStringList{QStringLiteral("All known types (*.fbx *.obj)"), QStringLiteral("Models (*.fbx)"),
                           QStringLiteral("OBJ (*.obj)"), QStringLiteral("All files (*.*)")}));
}

TEST_F(GFileDialogDialogs, CancelledSaveDialogGivesAnEmptyName)
{
    ModalScript script;
    script.then(vxtest::cancelFileDialog());
    // answerOf() gives an optional, and one without a value doesn't equal QString(). The
    // comparison therefore demands that the callback ran with an empty name, not merely that no
    // name came.
    EXPECT_EQ(answerOf<QString>([&](Name answered) {
                  GFileDialog::openSaveFileName(nullptr, QStringLiteral("Save"), folder.path(),
                                                typeList({{".vx3d", "Vellumix3D Project"}}), false, false, false,
                                                answered);
              }),
              QString());
    EXPECT_EQ(script.answered(), 1);
}

TEST_F(GFileDialogDialogs, OverwriteQuestionCanBeSwitchedOff)
{
    QFile existing(path(QStringLiteral("old.vx3d")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    SeenFileDialog seen;
    ModalScript script;
    // The typed name exists and already ends in the listed extension, so it is answered unchanged.
    // The script has a single step and none for a question about replacing the file.
    script.then(vxtest::typeIntoFileDialog(existing.fileName(), &seen));
    EXPECT_EQ(answerOf<QString>([&](Name answered) {
                  GFileDialog::openSaveFileName(nullptr, QStringLiteral("Save"), folder.path(),
                                                typeList({{".vx3d", "Vellumix3D Project"}}), false, false, true,
                                                answered);
              }),
              existing.fileName());
    EXPECT_FALSE(seen.confirmsOverwrite);
}

TEST_F(GFileDialogDialogs, OpenDialogShowsTheTypesAndReturnsTheChosenFile)
{
    QFile model(path(QStringLiteral("cube.fbx")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();

    SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(model.fileName(), &seen));
    EXPECT_EQ(answerOf<QString>([&](Name answered) {
                  GFileDialog::openOpenFileName(nullptr, QStringLiteral("Open file"), folder.path(),
                                                typeList({{".fbx", "Models"}}), true, false, answered);
              }),
              model.fileName());
    EXPECT_FALSE(seen.saving);
    EXPECT_EQ(seen.nameFilters, (QStringList{QStringLiteral("Models (*.fbx)"), QStringLiteral("All files (*.*)")}));
}

// Picking a file for one project window leaves the others usable; the answer is what was typed, a name
// in the start folder preselected as Qt's own functions do. From the dialog's end until its answer runs
// the window counts the answer as pending, as its dialog up.
TEST_F(GFileDialogDialogs, EachDialogIsModalToItsWindowAlone)
{
    vxtest::WindowWithMenu window;
    vxtest::WindowWithMenu other;
    window.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowExposed(&other));
    const QString model = path(QStringLiteral("cube.fbx"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(model).open(QIODevice::WriteOnly);
    const QString here = QDir(folder.path()).absolutePath();
    const struct
    {
        const char* name;
        // Wraps calls with different signatures into one that takes a single name callback, so
        // that the loop below can treat all the dialogs alike.
        std::function<void(Name)> ask;
        QString typed;
        QString answer;
        QString preselected; // the name field as the dialog opened
    } cases[] = {
        {"open",
         [&](Name answered) {
             GFileDialog::openOpenFileName(&window, QStringLiteral("Open"), folder.path(), QString(), answered);
         },
         model, model, QString()},
        {"open several",
         [&](Name answered) {
             GFileDialog::openOpenFileNames(&window, QStringLiteral("Add"), folder.path(), QString(),
                                            [answered](const QStringList& files) { answered(files.value(0)); });
         },
         model, model, QString()},
        {"save over a named start",
         [&](Name answered) {
             // The start path is a file name in the folder, not the folder itself: the dialog
             // opens with "draft.vx3d" in its name field. That file doesn't exist and needn't. The
             // typed "scene" replaces the name and gains ".vx3d".
             GFileDialog::openSaveFileName(&window, QStringLiteral("Save"), path(QStringLiteral("draft.vx3d")),
                                           typeList({{".vx3d", "Project"}}), false, false, false, answered);
         },
         path(QStringLiteral("scene")), path(QStringLiteral("scene.vx3d")), QStringLiteral("draft.vx3d")},
        {"folder",
         [&](Name answered) {
             GFileDialog::openExistingDirectory(&window, QStringLiteral("Output"), here, {}, answered);
         },
         here, here, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of these starts at the value its check rejects, so a step or callback that never
        // ran fails the test instead of passing unnoticed.
        QWidget* over = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        bool otherUsable = false;
        bool pendingAsItEnded = false;
        bool pendingAsItRan = true;
        SeenFileDialog seen;
        ModalScript script;
        script.then([&](QWidget* dialog) {
            // The parent, the modality and the use of the other window are read while the dialog
            // is still up, as typing the name ends it.
            over = dialog->parentWidget();
            modality = dialog->windowModality();
            otherUsable = vxtest::menuOpensOnClick(&other);
            // typeIntoFileDialog() only builds a step; the second pair of brackets runs it at once
            // on this dialog. The next line then falls between the dialog's end and the callback,
            // the moment when the answer has to count as pending.
            vxtest::typeIntoFileDialog(c.typed, &seen)(dialog);
            pendingAsItEnded = GPendingAnswer::isPendingOver(&window);
        });
        EXPECT_EQ(answerOf<QString>([&](const Name& answered) {
                      // The callback is copied into the inner lambda because that one runs after
                      // the asking lambda has returned, when a reference to its parameter would
                      // dangle. The flags and the window are locals of the test and outlive the
                      // wait, so references to them are enough.
                      c.ask([&, answered](const QString& answer) {
                          pendingAsItRan = GPendingAnswer::isPendingOver(&window);
                          answered(answer);
                      });
                  }),
                  c.answer);
        EXPECT_TRUE(pendingAsItEnded);
        EXPECT_FALSE(pendingAsItRan);
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(over, &window);
        EXPECT_EQ(modality, Qt::WindowModal);
        EXPECT_TRUE(otherUsable);
        EXPECT_EQ(seen.fileName, c.preselected);
    }
}

// The desktop's own dialog answers a typed name without its extension and asks, if at all, about that
// name: before the file with the extension is replaced, the user is asked about it.
TEST_F(GFileDialogDialogs, ANameGivenItsExtensionAfterTheDialogIsAskedAboutBeforeItIsReplaced)
{
    // The name typed further down is "scene.fbx", which is not a listed ending for a ".vx3d"
    // project. The written name is thus "scene.fbx.vx3d", and this is the file that stands to be
    // replaced.
    QFile existing(path(QStringLiteral("scene.fbx.vx3d")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString typed = path(QStringLiteral("scene.fbx"));

    const struct
    {
        // A question is due only when the written name differs from the dialog's answer and its
        // file exists. In the first case the file exists but the names are equal, so no second
        // question follows. In the second the names differ but "new.vx3d" is free. Yes answers
        // with the written name, No with an empty one, just like a cancelled dialog.
        const char* what;
        QString answer;
        QString written;
        int button; // 0: no box expected
        QString expected;
    } cases[] = {
        {"the dialog answered the written name", existing.fileName(), existing.fileName(), 0, existing.fileName()},
        {"the written name is free", path(QStringLiteral("new")), path(QStringLiteral("new.vx3d")), 0,
         path(QStringLiteral("new.vx3d"))},
        {"replace", typed, existing.fileName(), QMessageBox::Yes, existing.fileName()},
        {"keep", typed, existing.fileName(), QMessageBox::No, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::SeenMessageBox seen;
        ModalScript script;
        if (c.button)
            script.then(vxtest::clickMessageBox(c.button, &seen));
        EXPECT_EQ(answerOf<QString>(
                      [&](Name answered) { GFileDialog::confirmSaveName(nullptr, c.answer, c.written, answered); }),
                  c.expected);
        // Holds for both kinds of case: no step queued and none answered, or one of each.
        EXPECT_EQ(script.answered(), script.steps());
        if (c.button) {
            // The box names the file without its folder.
            EXPECT_EQ(seen.text, QStringLiteral("scene.fbx.vx3d already exists."));
        }
    }
    // confirmSaveName() just answers with a name. Even after Yes the old file is still there, and
    // replacing it is left to the caller.
    EXPECT_TRUE(QFileInfo::exists(existing.fileName()));
}

// Regression: the question guessed its format and showed a name raw, so "<b>B.vx3d" was asked about as a
// bold "B.vx3d" and a name holding an escape sequence sent it to the window. The name reads as every
// message shows it.
TEST_F(GFileDialogDialogs, TheReplaceQuestionShowsTheNameAsItIs)
{
    QStringList names = vxtest::markupNames();
    for (const vxtest::HostileName& hostile : vxtest::hostileNames()) {
        if (hostile.isUtf8())
            names.append(hostile.name());
    }
    for (const QString& name : names) {
        const QString written = path(name + QStringLiteral(".vx3d"));
        // The file has to exist, and the answer passed below lacks the extension, or no question
        // would come up to read the name from.
        QFile existing(written);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        // The expected text is made with the same function that other messages use for names, so
        // the test follows any change in how names are shown.
        const QString shown = TerminalText::shownName(name + QStringLiteral(".vx3d"));
        SCOPED_TRACE(shown.toStdString());
        QString seen;
        ModalScript script;
        script.then([&seen](QWidget* box) {
            // The text is read before the button is clicked, as the click ends the box.
            // "qt_msgbox_label" is the object name Qt gives the label of a message box. If no such
            // label is found, the text stays empty and the last comparison fails.
            if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                seen = vxtest::seenText(label);
            vxtest::clickMessageBox(QMessageBox::No)(box);
        });
        EXPECT_EQ(answerOf<QString>(
                      [&](Name answered) { GFileDialog::confirmSaveName(nullptr, path(name), written, answered); }),
                  QString());
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(seen, shown + QStringLiteral(" already exists."));
    }
}

// A dialog runs no loop of its own: the call returns with the dialog up, and the answer comes once the
// user has ended it, the name typed or none when it was cancelled by Escape or by the window's close.
TEST_F(GFileDialogDialogs, TheCallReturnsWithTheDialogUpAndTheAnswerComesWhenItEnds)
{
    vxtest::WindowWithMenu window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString model = path(QStringLiteral("cube.fbx"));
    QFile(model).open(QIODevice::WriteOnly);
    const struct
    {
        const char* name;
        ModalScript::Step step;
        QString answer;
    } cases[] = {
        {"typed", vxtest::typeIntoFileDialog(model), model},
        {"Escape", vxtest::cancelFileDialog(), QString()},
        // As the window system closes a window (its title bar's button, Alt+F4).
        {"the window's close", [](QWidget* dialog) { dialog->windowHandle()->close(); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        script.then(c.step);
        // A list tells how often the answer came as well as what it was: a cancelled dialog must
        // leave one empty string in it, which differs from an empty list.
        QStringList answers;
        // Held in a QPointer, which turns null when the dialog is deleted; that is how the test
        // later sees the dialog go.
        const QPointer<QFileDialog> dialog = GFileDialog::openOpenFileName(
            &window, QStringLiteral("Open"), folder.path(), QString(),
            [&answers](const QString& name) { answers.append(name); });
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible());
        // Checked before the event loop is given a chance to run the script, so an answer here
        // could only come from the call itself.
        EXPECT_TRUE(answers.isEmpty()) << "answered before the user did";
        ASSERT_TRUE(script.ranThrough());
        // Returns as soon as the dialog is gone; the 30 seconds are just the limit for a slow
        // machine.
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 30000)) << "the dialog deletes itself";
        EXPECT_EQ(answers, QStringList{c.answer});
    }
}

// The widget that asked goes while its dialog is up (an editor whose selection went): the dialog goes with
// it and nothing is answered to it.
TEST_F(GFileDialogDialogs, ADialogGoesWithTheWidgetThatAskedAndAnswersNothing)
{
    vxtest::WindowWithMenu window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* field = new QLabel(QStringLiteral("a field"), &window);
    int answers = 0;
    QPointer<QWidget> shown;
    ModalScript script;
    script.then([&](QWidget* dialog) {
        // Recorded before the field is deleted. The dialog goes along with the field, so the step
        // must not touch its pointer afterwards.
        shown = dialog;
        delete field;
    });
    // Called directly and not through answerOf(), since no answer is to come. The field, not the
    // window, is passed as the asking widget, so the window outlives the dialog.
    GFileDialog::openExistingDirectory(field, QStringLiteral("Output"), folder.path(), {},
                                       [&answers](const QString&) { ++answers; });
    ASSERT_TRUE(script.ranThrough());
    EXPECT_TRUE(shown.isNull());
    // No modal widget may be left behind, or the window would stay blocked after the dialog is
    // gone.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(answers, 0);
}
