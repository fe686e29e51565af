/*
 * Checks when a prompt to share the application appears and what its buttons do, with the clock
 * and the browser both replaced. The dialog reads the time from the fixture's own variable, so a
 * test moves through years by assigning to it. Links with https go to a recording object instead
 * of the system's browser. The prompt opens without blocking, so a timer-driven helper presses its
 * buttons while the test waits for the prompt to be destroyed.
 */
#include "FeedbackTestSupport.h"

#include "qel_tools/feedback/GSocialShareDialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>

#include <algorithm>

using namespace vx;

namespace {

// Takes the addresses the prompt hands to the system's browser.
class Browser : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // A slot because QDesktopServices calls its handler by name through the meta-object system,
    // which is also why the class needs Q_OBJECT and the moc include at the end.
    void open(const QUrl& url) { opened.append(url); }
};

class ShareDialogTest : public FeedbackFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: the base clears all settings and enters its own server's address,
        // which the next line replaces.
        FeedbackFixture::SetUp();
        GSettings().setValue(QStringLiteral("services/secureUrl"), QStringLiteral("https://secure.example"));
        // The clock captures this fixture, so TearDown must remove it before the fixture is gone.
        // The same holds for the handler that points at browser.
        GSocialShareDialog::setClock([this] { return now; });
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        GSocialShareDialog::setClock({});
        FeedbackFixture::TearDown();
    }

    static QPushButton* button(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // The prompt runs no loop of its own: waits until the prompt that is up, if any, has been answered and
    // has gone.
    static bool promptEnded()
    {
        // QPointers turn null when their widget is destroyed, so waiting for null means waiting
        // for the end of the prompt, not just for it to be hidden. With no prompt up the list is
        // empty and the wait ends at once.
        QList<QPointer<GSocialShareDialog>> up;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* prompt = qobject_cast<GSocialShareDialog*>(window))
                up.append(prompt);
        }
        return QTest::qWaitFor(
            [&up] { return std::all_of(up.cbegin(), up.cend(), [](const auto& p) { return p.isNull(); }); }, 10000);
    }

    // One consultation, answered by pressing the named buttons in turn; the number of prompts shown.
    int consult(QList<const char*> presses)
    {
        // Must exist before the prompt opens and outlive it, as its timer does the pressing. The
        // action runs at most once, so the result is 0 or 1.
        WhenModal<GSocialShareDialog> user([presses](GSocialShareDialog* dialog) {
            for (const char* name : presses) {
                // A null name stands for Escape. An empty list would leave an open prompt
                // unanswered, and promptEnded would fail after ten seconds.
                if (name)
                    QTest::mouseClick(button(dialog, name), Qt::LeftButton);
                else
                    QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        GSocialShareDialog::automaticallyPresentDialog(nullptr);
        EXPECT_TRUE(promptEnded());
        return user.runs();
    }

    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    Browser browser;
};

TEST_F(ShareDialogTest, ThePromptKeepsItsOwnSchedule)
{
    const QDateTime start = now;
    // The first consultation only plans a showing three days later.
    EXPECT_EQ(consult({}), 0);
    EXPECT_EQ(GSettings().askForSharing(), start.addDays(3));

    // The steps build on each other: shown on day 3, Later plans day 10, so day 4 is quiet; day 11
    // shows it and Escape plans day 18; day 19 shows it and Don't ask adds 10000 days, which year
    // ten does not reach.
    const struct
    {
        const char* name;
        int afterDays;     // from the start
        const char* press; // null: Escape
        int shown;
        int nextInDays; // from the consultation; 0: unchanged
    } steps[] = {
        {"before the moment", 2, "laterButton", 0, 0},
        {"just after the moment", 3, "laterButton", 1, 7},
        {"a day later", 4, "dontAskButton", 0, 0},
        {"after a week, Escape", 11, nullptr, 1, 7},
        {"after another week", 19, "dontAskButton", 1, 10000},
        {"years later", 3650, "laterButton", 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The extra second puts the third day just past the planned moment instead of exactly on
        // it.
        now = start.addDays(s.afterDays).addSecs(1);
        const QDateTime before = GSettings().askForSharing();
        EXPECT_EQ(consult({s.press}), s.shown);
        // A consultation that shows nothing must leave the planned moment as it was.
        EXPECT_EQ(GSettings().askForSharing(), s.nextInDays ? now.addDays(s.nextInDays) : before);
    }
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(ShareDialogTest, ShareButtonsOpenTheRedirectAndLeaveThePromptOpen)
{
    QString title;
    QString heading;
    bool stillOpen = false;
    WhenModal<GSocialShareDialog> user([&](GSocialShareDialog* dialog) {
        // Copied out while the prompt exists, since it is destroyed before the checks run.
        title = dialog->windowTitle();
        heading = dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
        QTest::mouseClick(button(dialog, "faceBookButton"), Qt::LeftButton);
        QTest::mouseClick(button(dialog, "twitterButton"), Qt::LeftButton);
        // Read before Later is pressed, as that press closes the prompt.
        stillOpen = dialog->isVisible();
        QTest::mouseClick(button(dialog, "laterButton"), Qt::LeftButton);
    });
    // Opens the prompt right away, although the settings are fresh and no showing has been
    // planned.
    GSocialShareDialog::showDialog(nullptr);
    ASSERT_TRUE(promptEnded());
    EXPECT_EQ(user.runs(), 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(title, QStringLiteral("Please support Vellumix3D"));
    EXPECT_EQ(heading, QStringLiteral("Happy with Vellumix3D?"));
    const QString query = QStringLiteral("s=share&p=Vellumix3D&utm_source=Vellumix3D&lang=")
                          + GTranslationLoader::instance()->languageCode() + QStringLiteral("&service=");
    EXPECT_EQ(browser.opened,
              (QList<QUrl>{
                  QUrl(QStringLiteral("https://secure.example/api/redirect?") + query + QStringLiteral("facebook")),
                  QUrl(QStringLiteral("https://secure.example/api/redirect?") + query + QStringLiteral("twitter"))}));
    // Later counts seven days from now here too, even though the prompt was not opened by the
    // schedule.
    EXPECT_EQ(GSettings().askForSharing(), now.addDays(7));
}

} // namespace

#include "ShareDialogTest.moc"
