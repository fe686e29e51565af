#include "PathTestSupport.h"

#include "../editors/EditorTestSupport.h"
#include "../validation/ValidationTestSupport.h"
#include "HostileNames.h"
#include "ModalScript.h"
#include "SeenText.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GImageButton.h"
#include "qel_tools/widgets/paths/GDirectoryEdit.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"
#include "qel_tools/widgets/validation/GLineEdit.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"
#include "qel_tools/widgets/validation/GValidatingPopup.h"
#include "qel_tools/widgets/validation/GValidationState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;

using editortest::typeOver;
using vxtest::ModalScript;
using vxtest::SeenFileDialog;

namespace {

class PathEdits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GFileDialog::setNativeDialogsAllowed(false);
        ASSERT_TRUE(folder.isValid());
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override
    {
        GFileDialog::setNativeDialogsAllowed(true);
        GSettings settings;
        settings.remove(QStringLiteral("last_path"));
    }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QString makeFolder(const QString& name) const
    {
        QDir(folder.path()).mkpath(name);
        return path(name);
    }
    // Clicks the chooser button and waits until its dialog, which runs no loop of its own, has been answered.
    static void clickChooser(QWidget* edit)
    {
        QTest::mouseClick(edit->findChild<GImageButton*>(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000));
        // The dialog's answer goes on from the event loop.
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    QWidget window;
};

} // namespace

TEST(GFileNameEdit, FileTypesFromFiltersAndExtensions)
{
    const struct
    {
        std::function<void(GFileNameEdit&)> set;
        QStringList keys;
        bool workaround;
        bool allFiles;
    } cases[] = {
        {[](GFileNameEdit& e) { e.setFileFilter(QStringLiteral("*.png"), QStringLiteral("PNG")); },
         {QStringLiteral(".png")},
         false,
         true},
        // Without the star the filter is kept whole, and a key without its dot needs the workaround.
        {[](GFileNameEdit& e) { e.setFileFilter(QStringLiteral("png"), QStringLiteral("PNG"), false); },
         {QStringLiteral("png")},
         true,
         false},
        {[](GFileNameEdit& e) {
             e.setFileExtensions({QStringLiteral("png"), QStringLiteral("jpg")}, QStringLiteral("Images"));
         },
         {QStringLiteral(".png"), QStringLiteral(".jpg")},
         false,
         true},
        {[](GFileNameEdit& e) { e.setFileExtensions({QStringLiteral("tar.gz")}, QStringLiteral("Archive")); },
         {QStringLiteral(".tar.gz")},
         true,
         true},
        {[](GFileNameEdit&) {}, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(QLatin1Char(' ')).toStdString());
        GFileNameEdit edit(nullptr);
        c.set(edit);
        EXPECT_EQ(edit.fileTypes().keys(), c.keys);
        for (const QString& key : c.keys)
            EXPECT_FALSE(edit.fileTypes().value(key).isEmpty());
        EXPECT_EQ(edit.useDoubleExtensionWorkaround(), c.workaround);
        EXPECT_EQ(edit.addsAllFilesEntry(), c.allFiles);
    }

    GFileNameEdit edit(nullptr);
    EXPECT_FALSE(edit.hasValidExtension(QStringLiteral("a.png")));
    edit.setFileExtensions({QStringLiteral("png"), QStringLiteral("jpg")}, QStringLiteral("Images"));
    EXPECT_TRUE(edit.hasValidExtension(QStringLiteral("a.jpg")));
    EXPECT_FALSE(edit.hasValidExtension(QStringLiteral("a.JPG")));
}

TEST_F(PathEdits, TypedPathsFollowTheBoundPropertyBothWays)
{
    PathHolder holder;
    holder.setPath(GFileName(QStringLiteral("/start.png")));
    auto* edit = new GFileNameEdit(&window);
    edit->show();
    // A check of the edit's user: a path must be absolute.
    struct Rule
    {
        GValidationStateList check(QWidget*, QString text)
        {
            GValidationStateList states;
            if (!text.isEmpty() && !text.startsWith(QLatin1Char('/')))
                states.append(
                    GValidationState(GValidationState::Error, QString(), nullptr, QStringLiteral("absolute")));
            return states;
        }
    } rule;
    edit->addValidator(&rule, &Rule::check);
    QSignalSpy changes(edit, &GFileNameEdit::valueChanged);
    edit->connectToProperty(&holder, "path");
    EXPECT_EQ(edit->connectedProperty(), QStringLiteral("path"));
    EXPECT_EQ(edit->lineEdit()->text(), QStringLiteral("/start.png"));
    EXPECT_EQ(edit->findChild<GImageButton*>()->toolTip(), QStringLiteral("Open file selector"));

    typeOver(edit->lineEdit(), QStringLiteral("/a.png"));
    EXPECT_EQ(holder.path(), QStringLiteral("/a.png"));
    EXPECT_EQ(changes.last().at(0).value<GFileName>(), QStringLiteral("/a.png"));

    // Invalid text stays in the field and reaches neither the property nor the listeners.
    const qsizetype heard = changes.size();
    typeOver(edit->lineEdit(), QStringLiteral("rel"));
    EXPECT_EQ(edit->lineEdit()->text(), QStringLiteral("rel"));
    EXPECT_EQ(holder.path(), QStringLiteral("/a.png"));
    EXPECT_EQ(changes.size(), heard);

    holder.setPath(GFileName(QStringLiteral("/from/document.png")));
    EXPECT_EQ(edit->value(), QStringLiteral("/from/document.png"));
    edit->cleanPressed();
    EXPECT_EQ(holder.path(), QString());

    // A binding to a property without a notify signal says so, and still shows the value.
    MessageCatcher messages;
    holder.setText(QStringLiteral("/text.png"));
    GDirectoryEdit directory(nullptr);
    directory.connectToProperty(&holder, "text");
    EXPECT_EQ(directory.value(), QStringLiteral("/text.png"));
    EXPECT_EQ(messages.critical, QStringList{QStringLiteral("connection to property text failed.")});
    directory.setValue(GFileName(QStringLiteral("/other")));
    EXPECT_EQ(holder.text(), QStringLiteral("/other"));
}

TEST_F(PathEdits, TwoPartExtensionsAreAppendedAndTheFolderIsRemembered)
{
    PathHolder holder;
    auto* edit = new GFileNameEdit(&window);
    edit->show();
    edit->setMode(GFileNameEdit::Open);
    edit->setDialogTitle(QStringLiteral("Pick an archive"));
    edit->setFileExtensions({QStringLiteral("tar.gz")}, QStringLiteral("Archive"));
    edit->connectToProperty(&holder, "path");
    QSignalSpy selected(edit, &GFileNameEdit::fileSelected);
    const QString inner = makeFolder(QStringLiteral("inner"));
    for (const QString& name : {QStringLiteral("data"), QStringLiteral("data.tar.gz")}) {
        QFile file(QDir(inner).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Nothing typed and nothing remembered: the dialog's own default folder, and no type list.
    SeenFileDialog first;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(QDir(inner).filePath(QStringLiteral("data")), &first));
    clickChooser(edit);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(first.caption, QStringLiteral("Pick an archive"));
    EXPECT_FALSE(first.saving);
    EXPECT_EQ(first.nameFilters, QStringList{QStringLiteral("All files (*.*)")});
    EXPECT_EQ(holder.path(), QDir(inner).filePath(QStringLiteral("data.tar.gz")));
    EXPECT_EQ(selected.last().at(0).value<GFileName>(), holder.path());
    EXPECT_EQ(GSettings().value(QStringLiteral("last_path")).toString(), inner);

    // An emptied field starts in the remembered folder; a name with the extension is kept.
    edit->cleanPressed();
    SeenFileDialog second;
    ModalScript again;
    again.then(vxtest::typeIntoFileDialog(QDir(inner).filePath(QStringLiteral("data.tar.gz")), &second));
    clickChooser(edit);
    EXPECT_EQ(second.directory, inner);
    EXPECT_EQ(holder.path(), QDir(inner).filePath(QStringLiteral("data.tar.gz")));

    // Cancelling changes nothing.
    ModalScript cancel;
    cancel.then(vxtest::cancelFileDialog());
    clickChooser(edit);
    EXPECT_EQ(cancel.answered(), 1);
    EXPECT_EQ(holder.path(), QDir(inner).filePath(QStringLiteral("data.tar.gz")));
    EXPECT_EQ(selected.size(), 2);
}

TEST_F(PathEdits, SaveDialogStartsBesideABundleAndOffersTheTypes)
{
    auto* edit = new GFileNameEdit(&window);
    edit->show();
    edit->setFileExtensions({QStringLiteral("png"), QStringLiteral("jpg")}, QStringLiteral("Images"), false);
    const QString apps = makeFolder(QStringLiteral("Applications/Tool.app"));
    edit->setValue(GFileName(apps));

    SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("atlas")), &seen));
    clickChooser(edit);
    EXPECT_EQ(seen.directory, path(QStringLiteral("Applications")));
    EXPECT_TRUE(seen.saving);
    EXPECT_TRUE(seen.confirmsOverwrite);
    EXPECT_EQ(seen.nameFilters, (QStringList{QStringLiteral("All known types (*.png *.jpg)"),
                                             QStringLiteral("Images (*.png)"), QStringLiteral("Images (*.jpg)")}));
    EXPECT_EQ(edit->value(), path(QStringLiteral("atlas.png")));

    // A start folder that does not exist gives way to the default folder.
    edit->setDefaultDirectory(folder.path());
    edit->setValue(GFileName(path(QStringLiteral("gone/a.png"))));
    SeenFileDialog fallback;
    ModalScript cancel;
    cancel.then(vxtest::cancelFileDialog(&fallback));
    clickChooser(edit);
    EXPECT_EQ(fallback.directory, folder.path());
    EXPECT_EQ(edit->value(), path(QStringLiteral("gone/a.png")));
}

TEST_F(PathEdits, DirectoryDialogWritesTheBindingAndRemembersTheFolder)
{
    PathHolder holder;
    auto* edit = new GDirectoryEdit(&window);
    edit->show();
    edit->setDialogTitle(QStringLiteral("Output"));
    edit->connectToProperty(&holder, "path");
    QSignalSpy changes(edit, &GDirectoryEdit::valueChanged);
    const QString out = makeFolder(QStringLiteral("out"));

    SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(out, &seen));
    clickChooser(edit);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Output"));
    EXPECT_EQ(holder.path(), out);
    EXPECT_EQ(edit->value(), out);
    EXPECT_EQ(GSettings().value(QStringLiteral("last_path")).toString(), out);
    // The field's announcement and the edit's own.
    EXPECT_EQ(changes.size(), 2);

    // Remembered folder first, then the placeholder's folder or its parent.
    edit->setValue(GFileName());
    SeenFileDialog remembered;
    ModalScript again;
    again.then(vxtest::cancelFileDialog(&remembered));
    clickChooser(edit);
    EXPECT_EQ(remembered.directory, out);

    GDirectoryEdit unbound(&window);
    unbound.show();
    unbound.setPlaceholderText(QDir(out).filePath(QStringLiteral("not-yet")));
    SeenFileDialog parent;
    ModalScript third;
    third.then(vxtest::cancelFileDialog(&parent));
    clickChooser(&unbound);
    EXPECT_EQ(parent.directory, out);
    EXPECT_EQ(unbound.value(), QString());
}

// Regression: a carriage return in a folder's name showed as a space, the folder as another. The path
// (from a project: it cannot be typed) is marked, its control characters escaped as the packing program
// prints them.
TEST_F(PathEdits, AFolderNameHoldingAControlCharacterIsMarkedEscaped)
{
    auto* edit = new GDirectoryEdit(&window);
    edit->show();
    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {QStringLiteral("/data/out\rcr"),
         QStringLiteral("A folder's name in this path holds a character the field cannot show: /data/out\\x0Dcr")},
        {QStringLiteral("/data/out\u001B[2J"),
         QStringLiteral("A folder's name in this path holds a character the field cannot show: /data/out\\x1B[2J")},
        {QStringLiteral("/data/out \r"),
         QStringLiteral("A folder's name in this path begins or ends with white space: $'/data/out \\x0D'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        edit->setValue(GFileName(c.path));
        EXPECT_EQ(edit->value(), c.path);
        GPopupIcon* icon = edit->lineEdit()->popupIcon();
        EXPECT_FALSE(icon->isHidden());
        ASSERT_EQ(icon->validationList().size(), 1);
        EXPECT_EQ(icon->validationList().first().state(), GValidationState::Warning);
        EXPECT_EQ(icon->validationList().first().message(), c.message);
    }
}

// Regression: the warning's label guessed its format, so a folder named "<b>B " showed a bold "B" and
// "x&lt;y " showed "x<y". The path reads in the balloon as every message names it.
TEST_F(PathEdits, TheWarningShowsAFoldersNameAsItIs)
{
    auto* edit = new GDirectoryEdit(&window);
    edit->show();
    QStringList names = vxtest::markupNames();
    for (const vxtest::HostileName& hostile : vxtest::hostileNames()) {
        if (hostile.isUtf8())
            names.append(hostile.name());
    }
    for (const QString& name : names) {
        // A space at the folder's end makes every name warned about.
        const QString folder = QStringLiteral("/data/") + name + QStringLiteral(" /inner");
        SCOPED_TRACE(TerminalText::shownName(folder).toStdString());
        edit->setValue(GFileName(folder));
        GPopupIcon* icon = edit->lineEdit()->popupIcon();
        ASSERT_FALSE(icon->isHidden());
        icon->updateAndShowPopup();
        ASSERT_NE(icon->popup(), nullptr);
        const QLabel* label = icon->popup()->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        // A no-break space looks like a space, and the rendered text hands it on as one.
        const QString shown = TerminalText::shownName(folder).replace(QChar::Nbsp, QLatin1Char(' '));
        EXPECT_EQ(vxtest::seenText(label),
                  QStringLiteral("A folder's name in this path begins or ends with white space: ") + shown);
        icon->popup()->hide();
    }
}

// Regression: a folder typed with a space at its name's end looked like the folder without it, and a
// second folder appeared with no visible cause. The field marks it; the name is kept as typed.
TEST_F(PathEdits, AFolderNameEndingInWhiteSpaceIsMarked)
{
    auto* edit = new GDirectoryEdit(&window);
    edit->show();
    const struct
    {
        QString typed;
        QString marked; // the path as the warning shows it, or empty when no warning shows
    } cases[] = {
        {QStringLiteral("/data/out "), QStringLiteral("'/data/out '")},
        {QStringLiteral("/data/ out/inner"), QStringLiteral("'/data/ out/inner'")},
        {QStringLiteral("/data/out\u00a0"), QStringLiteral("'/data/out\u00a0'")},
        {QStringLiteral("/data/my out"), QString()},
        {QStringLiteral("/data/out"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeOver(edit->lineEdit(), c.typed);
        EXPECT_EQ(edit->value(), c.typed);
        GPopupIcon* icon = edit->lineEdit()->popupIcon();
        if (c.marked.isEmpty()) {
            EXPECT_TRUE(icon->isHidden());
            continue;
        }
        EXPECT_FALSE(icon->isHidden());
        ASSERT_EQ(icon->validationList().size(), 1);
        EXPECT_EQ(icon->validationList().first().state(), GValidationState::Warning);
        EXPECT_EQ(icon->validationList().first().message(),
                  QStringLiteral("A folder's name in this path begins or ends with white space: ") + c.marked);
    }
}
