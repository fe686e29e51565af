/*
 * Checks validation states, their lists and buttons, and the global ignore list, without any edit
 * around them. A decision travels from a button's exec() into the global list or a document's
 * "ignoredWarnings" property, and states created afterwards look there to learn whether they are
 * ignored. Since a state asks once and remembers the answer, a changed list shows only in states
 * that have not asked yet. The global list is shared by the process and kept in the settings, so
 * it is emptied before and after each test; the last two tests follow one decision into a second
 * process.
 */
#include "ValidationTestSupport.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GValidateButton.h"
#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

using namespace vx;

namespace {

class ValidationStateTest : public ::testing::Test
{
protected:
    void SetUp() override { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }
    void TearDown() override { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }

    GGlobalIgnoreList* ignoreList = GGlobalIgnoreList::instance();
};

// A command that counts its runs.
class CountingButton : public GValidateButton
{
public:
    CountingButton()
        : GValidateButton(QStringLiteral("Fix"))
    {
    }
    void exec() override { ++runs; }
    int runs = 0;
};

TEST_F(ValidationStateTest, ErrorsAreNeverIgnoredWarningsAreByEitherList)
{
    ignoreList->ignoreWarning(QStringLiteral("k"), true);
    EXPECT_FALSE(
        GValidationState(GValidationState::Error, QStringLiteral("k"), nullptr, QStringLiteral("e")).isIgnored());
    EXPECT_TRUE(
        GValidationState(GValidationState::Warning, QStringLiteral("k"), nullptr, QStringLiteral("w")).isIgnored());
    EXPECT_TRUE(
        GValidationState(GValidationState::Info, QStringLiteral("k"), nullptr, QStringLiteral("i")).isIgnored());
    EXPECT_FALSE(
        GValidationState(GValidationState::Warning, QStringLiteral("K"), nullptr, QStringLiteral("w")).isIgnored());

    TestDocument document;
    // The document's own list is consulted for a state that was given the document; the same key
    // without it is still shown.
    document.setProperty("ignoredWarnings", QStringList{QStringLiteral("inFile")});
    EXPECT_TRUE(
        GValidationState(GValidationState::Warning, QStringLiteral("inFile"), &document, QString()).isIgnored());
    EXPECT_FALSE(GValidationState(GValidationState::Warning, QStringLiteral("inFile"), nullptr, QString()).isIgnored());
}

TEST_F(ValidationStateTest, CopiesShareButtonsAndTheRememberedIgnoreAnswer)
{
    GValidationState state(GValidationState::Warning, QStringLiteral("k"), nullptr, QStringLiteral("w"));
    const GValidationState copy = state;
    EXPECT_FALSE(copy.hasButtons());
    // Without a document there is nowhere to store the key, so no button is added.
    state.addIgnoreInFile(nullptr);
    EXPECT_FALSE(copy.hasButtons());
    state.addIgnoreGlobal().addButton(new CountingButton);
    // The copy was made before the buttons were added and still sees both, because copies share
    // one record.
    ASSERT_EQ(copy.buttons().size(), 2);
    EXPECT_EQ(copy.buttons().at(0)->text(), QStringLiteral("Ignore always"));

    // This first question fixes the answer for the shared record, so state below still answers
    // false although its key is ignored by then.
    EXPECT_FALSE(copy.isIgnored());
    ignoreList->ignoreWarning(QStringLiteral("k"), true);
    // Asked once per record: the answer stays, a new state sees the change.
    EXPECT_FALSE(state.isIgnored());
    EXPECT_TRUE(GValidationState(GValidationState::Warning, QStringLiteral("k"), nullptr, QString()).isIgnored());
}

TEST_F(ValidationStateTest, TheLastCopyReleasesItsButtonsLater)
{
    QPointer<GValidateButton> button = new CountingButton;
    {
        GValidationState state(GValidationState::Info, QStringLiteral("k"), nullptr, QString());
        state.addButton(button);
    }
    // The last copy only schedules the deletion. The deferred deletes are then sent by hand, as
    // processEvents() would not handle them here.
    EXPECT_FALSE(button.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

TEST_F(ValidationStateTest, ButtonsRunOnTheNextTurnAndAskForRevalidation)
{
    auto* counting = new CountingButton;
    GValidationState state(GValidationState::Info, QStringLiteral("k"), nullptr, QString());
    state.addButton(counting);
    counting->triggerExecution();
    EXPECT_EQ(counting->runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counting->runs, 1);

    // The list is a temporary, so its button is already scheduled for deletion after this
    // statement. It lives until deferred deletes are handled, which is why exec() is called
    // directly and no events are processed below.
    GValidateButton* always =
        GValidationStateList::warning(QStringLiteral("k2"), QStringLiteral("w")).constFirst().buttons().constFirst();
    QSignalSpy revalidate(always, &GValidateButton::revalidate);
    QSignalSpy changed(ignoreList, &GGlobalIgnoreList::ignoredWarningsChanged);
    always->exec();
    EXPECT_EQ(revalidate.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(ignoreList->isWarningIgnored(QStringLiteral("k2")));
}

TEST_F(ValidationStateTest, IgnoreInFileAppendsTheKeyEachTime)
{
    TestDocument document;
    GValidationState state(GValidationState::Warning, QStringLiteral("k"), &document, QString());
    state.addIgnoreInFile(&document);
    ASSERT_EQ(state.buttons().size(), 1);
    GValidateButton* button = state.buttons().constFirst();
    EXPECT_EQ(button->text(), QStringLiteral("Ignore in file"));
    QSignalSpy revalidate(button, &GValidateButton::revalidate);
    button->exec();
    // A second run adds the key again, giving "k" twice, where the global list would drop the
    // repeat.
    button->exec();
    EXPECT_EQ(document.property("ignoredWarnings").toStringList(),
              (QStringList{QStringLiteral("k"), QStringLiteral("k")}));
    EXPECT_EQ(revalidate.count(), 2);
    EXPECT_TRUE(ignoreList->ignoredWarnings().isEmpty());
}

TEST_F(ValidationStateTest, AStateOutlivingItsDocumentFallsBackToTheGlobalList)
{
    auto* document = new TestDocument;
    document->setProperty("ignoredWarnings", QStringList{QStringLiteral("k")});
    GValidationState state(GValidationState::Warning, QStringLiteral("k"), document, QString());
    state.addIgnoreInFile(document);
    delete document;
    // Asked for the first time only after the delete; an earlier question would have stored the
    // answer true and hidden the fallback. The global list is empty, so the state is shown again.
    EXPECT_FALSE(state.isIgnored());
    QSignalSpy revalidate(state.buttons().constFirst(), &GValidateButton::revalidate);
    state.buttons().constFirst()->exec();
    EXPECT_EQ(revalidate.count(), 1);
}

TEST_F(ValidationStateTest, ListFactoriesAndQueries)
{
    // An empty message still makes an error: the list has one entry and is not valid.
    const GValidationStateList error = GValidationStateList::error(QString());
    ASSERT_EQ(error.size(), 1);
    EXPECT_EQ(error.first().state(), GValidationState::Error);
    EXPECT_FALSE(error.isValid());
    EXPECT_FALSE(error.hasButtons());
    EXPECT_TRUE(GValidationStateList().isValid());
    EXPECT_FALSE(GValidationStateList().hasSomethingToDisplay());

    GValidationStateList mixed = GValidationStateList::info(QStringLiteral("a"), QStringLiteral("i"));
    mixed.append(GValidationStateList::warning(QStringLiteral("b"), QStringLiteral("w")));
    EXPECT_TRUE(mixed.isValid());
    EXPECT_TRUE(mixed.hasWarningOrInfo());
    EXPECT_TRUE(mixed.hasButtons());
    EXPECT_TRUE(mixed.hasSomethingToDisplay());

    ignoreList->ignoreWarning(QStringLiteral("a"), true);
    // Built anew because the states in mixed may already have remembered that "a" was not ignored.
    GValidationStateList fresh = GValidationStateList::info(QStringLiteral("a"), QStringLiteral("i"));
    fresh.append(GValidationStateList::warning(QStringLiteral("b"), QStringLiteral("w")));
    // One ignored state makes the whole list count as having nothing to display.
    EXPECT_FALSE(fresh.hasSomethingToDisplay());
    EXPECT_TRUE(fresh.hasWarningOrInfo());

    ignoreList->ignoreWarning(QStringLiteral("b"), true);
    const GValidationStateList allIgnored = GValidationStateList::warning(QStringLiteral("b"), QStringLiteral("w"));
    EXPECT_FALSE(allIgnored.hasWarningOrInfo());
    EXPECT_FALSE(allIgnored.hasButtons());
}

TEST_F(ValidationStateTest, GlobalListWritesAndAnnouncesOnlyChanges)
{
    QSignalSpy changed(ignoreList, &GGlobalIgnoreList::ignoredWarningsChanged);
    ignoreList->ignoreWarning(QStringLiteral("a"), true);
    ignoreList->ignoreWarning(QStringLiteral("a"), true);
    ignoreList->ignoreWarning(QStringLiteral("b"), false);
    // One change out of three calls: the repeat and the removal of an absent key announce nothing.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ignoreList->ignoredWarnings(), QStringList{QStringLiteral("a")});

    {
        // Writes past the list, with "a" twice, to show that the list works from the stored
        // settings. The block ends the life of this settings object before the list is used again.
        GSettings settings;
        settings.setValue(QStringLiteral("ignoredWarnings"),
                          QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a")});
    }
    ignoreList->ignoreWarning(QStringLiteral("a"), false);
    // Removing "a" takes both entries out of a, c, a and leaves c.
    EXPECT_EQ(ignoreList->ignoredWarnings(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(changed.count(), 2);

    ignoreList->resetIgnoredWarnings();
    ignoreList->resetIgnoredWarnings();
    // Unlike ignoreWarning(), a reset announces even when nothing is left to remove, so two resets
    // raise the count from 2 to 4.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_FALSE(GSettings().contains(QStringLiteral("ignoredWarnings")));
}

// The second half of the restart test, run in a process of its own by the first.
TEST_F(ValidationStateTest, DISABLED_IgnoreDecisionReadAfterRestart)
{
    const QString file = qEnvironmentVariable("VX_IGNORE_SETTINGS_FILE");
    ASSERT_FALSE(file.isEmpty());
    // SetUp() has already done its reset, so switching here keeps the handed-over keys. The last
    // line switches back for the same reason, before TearDown() resets again.
    GSettings::setIniFile(file);
    EXPECT_TRUE(
        GValidationStateList::warning(QStringLiteral("survivor"), QStringLiteral("w")).constFirst().isIgnored());
    EXPECT_FALSE(GValidationStateList::warning(QStringLiteral("other"), QStringLiteral("w")).constFirst().isIgnored());
    GSettings::setIniFile(QString());
}

TEST_F(ValidationStateTest, IgnoreAlwaysSurvivesARestart)
{
    GValidationStateList::warning(QStringLiteral("survivor"), QStringLiteral("w"))
        .constFirst()
        .buttons()
        .constFirst()
        ->exec();
    const QString file = QSettings().fileName();

    QProcess restarted;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_IGNORE_SETTINGS_FILE"), file);
    restarted.setProcessEnvironment(environment);
    // Starts this same program for the one disabled test, which would be skipped without the first
    // option.
    restarted.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ValidationStateTest.DISABLED_IgnoreDecisionReadAfterRestart")});
    ASSERT_TRUE(restarted.waitForFinished(60000));
    const QByteArray output = restarted.readAllStandardOutput();
    EXPECT_EQ(restarted.exitCode(), 0) << output.constData();
    // The exit code can be 0 with no test run, for example when the filter matches nothing, so the
    // summary must name one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
