// A document's name in the window's title, its save prompt and the Open recent menu, for names that a
// widget reads as codes ("<b>", "&", "[*]") or that every message escapes: each is shown as every message
// shows it.
#include "ApplicationTest.h"

#include "HostileNames.h"
#include "ModalScript.h"
#include "SeenText.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

using namespace vx;

namespace {

using NamesInWindow = ApplicationTest;

// "<name> — <program>", with the modified mark after the name.
QString expectedTitle(const QString& shown, bool modified)
{
    // For a name shown as draft, a modified document gives "draft* — " and the program's display
    // name. The star is literal because the result is compared with the title as seen, not with
    // windowTitle(), which holds the [*] placeholder.
    return shown + (modified ? QStringLiteral("*") : QString()) + QStringLiteral(" ") + QChar(0x2014)
           + QStringLiteral(" ") + QGuiApplication::applicationDisplayName();
}

QString seenMessageBoxText(const QWidget* box)
{
    // The label is found by the object name Qt gives it. Without such a label the result is empty,
    // so the caller's comparison fails instead of dereferencing null.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    return label ? vxtest::seenText(label) : QString();
}

} // namespace

TEST_F(NamesInWindow, TheTitleAndTheSavePromptShowTheNameWithTheModifiedMarkAfterIt)
{
    for (const DocumentName& name : documentNames()) {
        SCOPED_TRACE(name.what);
        const QString& shown = name.shown;
        SCOPED_TRACE(shown.toStdString());
        const QString document = writeDocument(name.fileName, "v1");
        TestDocumentWindow* window = newWindow();
        ASSERT_TRUE(window->loadFile(document));
        window->setCurrentFileName(document);
        EXPECT_EQ(vxtest::seenTitle(window), expectedTitle(shown, false));

        window->edit(QStringLiteral("v2"));
        // Refreshed explicitly, so the check does not depend on edit() updating the title.
        window->updateWindowTitle();
        EXPECT_EQ(vxtest::seenTitle(window), expectedTitle(shown, true));

        QString promptTitle;
        QString promptText;
        vxtest::ModalScript script;
        // Title and text are read before the click, because Cancel ends the box. The variables are
        // declared ahead of the script, so they outlive the step that writes to them.
        script.then([&](QWidget* box) {
            promptTitle = vxtest::seenTitle(box);
            promptText = seenMessageBoxText(box);
            vxtest::clickMessageBox(QMessageBox::Cancel)(box);
        });
        window->closeAction()->trigger();
        QTRY_COMPARE(script.answered(), 1);
        EXPECT_EQ(promptTitle, shown);
        EXPECT_EQ(promptText, QStringLiteral("The document has been modified."));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(vxtest::seenTitle(window), expectedTitle(shown, true));
        // Direct deletion sends no close event. The document is still modified, and the script has
        // no answer left for a second prompt.
        delete window;
    }
}

TEST_F(NamesInWindow, TheOpenRecentMenuShowsEachNameAsItIs)
{
    // The newest five: the menu shows them all at once.
    const QList<vxtest::HostileName> names = vxtest::widgetNames();
    // mid() shortens the last batch to what is left: with five actions and twelve names, the
    // batches start at 0, 5 and 10, and the last holds two.
    for (qsizetype first = 0; first < names.size(); first += GRecentFileProvider::ActionCount) {
        const QList<vxtest::HostileName> batch = names.mid(first, GRecentFileProvider::ActionCount);
        // Recorded back to front, since the newest comes first in the menu: batch.at(0) is
        // recorded last and becomes entry 1.
        for (auto it = batch.crbegin(); it != batch.crend(); ++it)
            recentFiles.addToRecentFiles(writeDocument(it->name(), "x"));
        TestDocumentWindow* window = newWindow();
        QMenu* recent = nullptr;
        for (QAction* action : window->fileMenu()->actions()) {
            if (action->menu() && action->text() == QStringLiteral("Open recent"))
                recent = action->menu();
        }
        ASSERT_NE(recent, nullptr);
        const QList<QAction*> entries = recent->actions();
        // A short last batch may have further entries below it, so only a lower bound holds. It
        // keeps entries.at(i) in range.
        ASSERT_GE(entries.size(), batch.size());
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const vxtest::HostileName& name = batch.at(i);
            SCOPED_TRACE(name.what);
            // The local variable hides the fixture's path() within its own initializer, hence
            // this->.
            const QString path = this->path(name.name());
            EXPECT_TRUE(entries.at(i)->isVisible());
            EXPECT_EQ(vxtest::seenText(entries.at(i)),
                      QStringLiteral("%1 %2").arg(QString::number(i + 1), name.shownPath(name.name())));
            EXPECT_EQ(vxtest::seenToolTip(entries.at(i)->toolTip()), name.shownPath(path));
            // Text and tool tip carry the name in its shown form, but the data must stay the raw
            // path, as that is what gets opened.
            EXPECT_EQ(entries.at(i)->data().toString(), path);
        }
        delete window;
    }
}
