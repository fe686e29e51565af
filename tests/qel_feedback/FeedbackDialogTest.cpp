/*
 * Operates FeedbackDialog with real key and mouse events and reads the result from its child
 * widgets, found by object name. Without a log the dialog has tabs, and Send depends on what the
 * current one holds; with a log it is a crash report without tabs that can be sent as it stands.
 * The remaining tests cover the stored mail address, which comes from GSettings and must be set
 * before the dialog is built, and the consent text, whose link starts with the address of the
 * fixture's server.
 */
#include "FeedbackTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

using namespace vx;

namespace {

using FeedbackDialogTest = FeedbackFixture;

TEST_F(FeedbackDialogTest, SendFollowsTheFieldsOfTheCurrentTabOnly)
{
    FeedbackDialog dialog(nullptr);
    dialog.show();
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QPushButton* send = sendButton(dialog);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QString());
    EXPECT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Bug Report"));

    // Blanks and line breaks alone count as nothing.
    auto* feedback = child<QTextEdit>(dialog, "feedbackEdit");
    QTest::keyClicks(feedback, QStringLiteral("  "));
    QTest::keyClick(feedback, Qt::Key_Return);
    EXPECT_FALSE(send->isEnabled());
    // The blanks and the line break are still in the field; one visible character is enough to
    // make it count.
    QTest::keyClicks(feedback, QStringLiteral("Nice"));
    EXPECT_TRUE(send->isEnabled());

    // A filled tab does not count once another is current; each tab keeps what was typed on it.
    const struct
    {
        int tab;
        const char* field;
        // Chooses the widget class for the lookup, since child() needs the type as well as the
        // name.
        bool lineEdit;
    } fields[] = {
        {1, "questionTopicEdit", true}, {1, "questionEdit", false}, {2, "featureTopicEdit", true},
        {2, "featureEdit", false},      {3, "bugTopicEdit", true},  {3, "expectedEdit", false},
        {3, "reproduceEdit", false},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        // Clicking the tab as a user does.
        QTabBar* bar = tabs->tabBar();
        // The second field of a tab clicks the tab that is already current, which must change
        // nothing.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(f.tab).center());
        ASSERT_EQ(tabs->currentIndex(), f.tab);
        // The first tab still holds its text here, so Send is off only because another tab is
        // current.
        EXPECT_FALSE(send->isEnabled());
        QWidget* edit = f.lineEdit ? static_cast<QWidget*>(child<QLineEdit>(dialog, f.field))
                                   : static_cast<QWidget*>(child<QTextEdit>(dialog, f.field));
        QTest::keyClicks(edit, QStringLiteral("x"));
        // Any one field is enough: a topic without a question enables Send, and so does a question
        // without a topic.
        EXPECT_TRUE(send->isEnabled());
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_FALSE(send->isEnabled());
    }
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    EXPECT_TRUE(send->isEnabled());

    // A topic set by the program is not the user's edit and changes nothing until the next edit.
    tabs->setCurrentIndex(1);
    auto* topic = child<QLineEdit>(dialog, "questionTopicEdit");
    // QLineEdit emits textChanged for setText(), but textEdited only for the user's typing.
    topic->setText(QStringLiteral("Set by program"));
    EXPECT_FALSE(send->isEnabled());
    // End only moves the cursor, so the exclamation mark is the first edit; from then on Send
    // follows the field.
    QTest::keyClick(topic, Qt::Key_End);
    QTest::keyClicks(topic, QStringLiteral("!"));
    EXPECT_TRUE(send->isEnabled());

    // The mouse wheel over the tabs does not switch them.
    QTabBar* bar = tabs->tabBar();
    const QPoint at = bar->tabRect(1).center();
    // A delta of -120 is one notch of the wheel, which a plain QTabBar can take as a step to
    // another tab.
    QWheelEvent wheel(at, bar->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(FeedbackDialogTest, CrashModeShowsTheLogAndMaySendAtOnce)
{
    // The <0> must arrive as characters; read as markup it would vanish from the view.
    const QString log = QStringLiteral("Signal: 11 (SEGV)\nBacktrace:\n  frame <0>");
    FeedbackDialog dialog(nullptr, {}, {}, log);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vellumix3D crash reporter"));
    EXPECT_EQ(dialog.findChild<QTabWidget*>(), nullptr);
    EXPECT_TRUE(sendButton(dialog)->isEnabled());
    auto* view = child<QTextEdit>(dialog, "crashLogView");
    EXPECT_EQ(view->toPlainText(), log);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->wordWrapMode(), QTextOption::NoWrap);

    // The program's folder, which names its frames, as every message shows a name: a carriage return
    // and a right-to-left override in it escaped, markup as it is.
    const QString folder = QStringLiteral("/opt/bin<b>B\r&\u202Ex");
    // Each UTF-8 byte is escaped by itself: the carriage return becomes \x0D and U+202E becomes
    // \xE2\x80\xAE, while <b> and & stay.
    FeedbackDialog named(nullptr, {}, {}, QStringLiteral("Backtrace:\n  %1/vellumix3d(+0x10)").arg(folder));
    named.show();
    EXPECT_EQ(child<QTextEdit>(named, "crashLogView")->toPlainText(),
              QStringLiteral("Backtrace:\n  /opt/bin<b>B\\x0D&\\xE2\\x80\\xAEx/vellumix3d(+0x10)"));

    // A line feed in the folder's name stays in its frame, which ends at its address as the handler
    // writes it; the log's own lines stay apart.
    const QString broken = QStringLiteral("/opt/bin<b>B\n&x");
    // A frame lasts until its bracketed address. The line feed after B comes before [0x55d0] and
    // is therefore part of the name, shown as \x0A; the one after [0x55d0] ends the frame and
    // stays a line break.
    FeedbackDialog lineFeed(nullptr, {}, {},
                            QStringLiteral("Signal: 11 (SEGV)\nBacktrace:\n%1/vellumix3d(+0x10) [0x55d0]\n"
                                           "/lib/libc.so.6(+0x20) [0x7f00]\n")
                                .arg(broken));
    lineFeed.show();
    EXPECT_EQ(child<QTextEdit>(lineFeed, "crashLogView")->toPlainText(),
              QStringLiteral("Signal: 11 (SEGV)\nBacktrace:\n/opt/bin<b>B\\x0A&x/vellumix3d(+0x10) [0x55d0]\n"
                             "/lib/libc.so.6(+0x20) [0x7f00]\n"));

    // An empty but present log is still a crash report.
    FeedbackDialog empty(nullptr, {}, {}, QStringLiteral(""));
    // An empty QStringLiteral is not a null QString. The dialogs that get no log argument show the
    // tabs, so the choice must rest on null and not on empty.
    EXPECT_EQ(empty.findChild<QTabWidget*>(), nullptr);
}

TEST_F(FeedbackDialogTest, TheStoredAddressWaitsUntilTheBoxIsTicked)
{
    GSettings().setFeedbackMailAddress(QStringLiteral("user@example.org"));
    FeedbackDialog dialog(nullptr);
    dialog.show();
    // A widget has the focus only in the active window, and the focus is checked below.
    QApplication::setActiveWindow(&dialog);
    auto* box = child<QCheckBox>(dialog, "mailCheckBox");
    auto* mail = child<QLineEdit>(dialog, "mailEdit");
    EXPECT_EQ(box->text(), QStringLiteral("Include email address:"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(mail->text(), QStringLiteral("user@example.org"));
    EXPECT_FALSE(mail->isEnabled());

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(mail->isEnabled());
    EXPECT_TRUE(mail->hasFocus());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(mail->isEnabled());
    // Clearing the tick only disables the field; the address stays for the next tick.
    EXPECT_EQ(mail->text(), QStringLiteral("user@example.org"));
}

TEST_F(FeedbackDialogTest, TheConsentNamesTheExtraItems)
{
    // Every item in the sentence is followed by a comma, the last one too, so without extra items
    // it reads "the operating system, is sent".
    const struct
    {
        QList<QString> names;
        QString listed;
    } cases[] = {
        {{}, QStringLiteral("the operating system, is sent")},
        {{QStringLiteral("the scene file"), QStringLiteral("the <log>")},
         QStringLiteral("the operating system, the scene file, the <log>, is sent")},
    };
    for (const auto& c : cases) {
        FeedbackDialog dialog(nullptr, {}, c.names);
        auto* consent = child<QLabel>(dialog, "consentLabel");
        EXPECT_TRUE(consent->openExternalLinks());
        EXPECT_TRUE(consent->wordWrap());
        // Turns the label's HTML into the text a reader sees. An item name put in without
        // escaping, such as <log>, would be taken for a tag and be absent here.
        QTextDocument shown;
        shown.setHtml(consent->text());
        EXPECT_TRUE(shown.toPlainText().contains(c.listed)) << shown.toPlainText().toStdString();
        EXPECT_TRUE(shown.toPlainText().endsWith(
            QStringLiteral("You can withdraw your consent at any time with effect for the future.")));
        EXPECT_TRUE(consent->text().contains(QStringLiteral("href=\"") + QString::fromLatin1(server.base())));
    }
}

} // namespace
