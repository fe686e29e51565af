/*
 * Drives the validating line edits with synthesized key and mouse events and checks text colour,
 * margin, popup icon and balloon, next to the state and signals behind them. In the fixture tests
 * the typed text picks the outcome, because the shared edit has Rules::check as its validator. The
 * hex tests need no fixture: they rely on the checks built into GHexLineEdit32 and create an
 * unshown edit of their own. Bound targets show which typed texts are written to a property and
 * which outside changes come back into the edit.
 */
#include "SeenText.h"
#include "ValidationTestSupport.h"

#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GHexLineEdit32.h"
#include "qel_tools/widgets/validation/GLineEdit.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"
#include "qel_tools/widgets/validation/GValidatingPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace vx;

namespace {

// Validation rules chosen by the text, so that typing moves the edit between its states.
class Rules : public QObject
{
public:
    // An exclamation mark is looked for first, so a text with both marks, such as "?!", gives the
    // error alone. Text with neither mark gets the empty list, which the edit takes as valid.
    GValidationStateList check(QWidget*, QString text)
    {
        ++calls;
        if (text.contains(QLatin1Char('!')))
            return GValidationStateList::error(QStringLiteral("No exclamation marks"));
        if (text.contains(QLatin1Char('?')))
            return GValidationStateList::warning(QStringLiteral("question"), QStringLiteral("A question?"));
        return {};
    }
    // Warns whatever the text is, under a key of its own, so this remark stays when the key
    // "question" is ignored.
    GValidationStateList second(QWidget*, QString)
    {
        return GValidationStateList::warning(QStringLiteral("second"), QStringLiteral("2"));
    }
    int calls = 0;
};

// Empties the global ignore list before the edits exist, which would otherwise revalidate on the news.
struct FreshIgnoreList
{
    FreshIgnoreList() { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }
    // Keys ignored during a test would otherwise still be in the process-wide list when the next
    // test starts.
    ~FreshIgnoreList() { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }
};

// Members are built in the order of their declaration, which matters here: the ignore list is
// cleared before the edit exists, and the edit exists before the spies connect to it. On the way
// out the spies go first, then the window with the edit it owns, and rules after them, so the
// validator's object outlives the edit.
class ValidatingLineEditTest : public ::testing::Test
{
protected:
    ValidatingLineEditTest()
    {
        edit->addValidator(&rules, &Rules::check);
        window.resize(300, 40);
        edit->setGeometry(0, 0, 300, 30);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // The two colour groups are read apart because the error colour is expected in the active one
    // alone.
    QColor activeText() const { return edit->palette().color(QPalette::Active, QPalette::Text); }
    QColor inactiveText() const { return edit->palette().color(QPalette::Inactive, QPalette::Text); }

    FreshIgnoreList freshIgnoreList;
    Rules rules;
    QWidget window;
    GLineEdit* edit = new GLineEdit(&window);
    QSignalSpy validBool{edit, qOverload<bool>(&GBaseValidatingLineEdit::validChanged)};
    QSignalSpy validPlain{edit, &GBaseValidatingLineEdit::stateChanged};
};

TEST_F(ValidatingLineEditTest, TypingMovesThroughTheStatesWithColoursAndSignals)
{
    const QColor normal = activeText();
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Unchanged);
    EXPECT_FALSE(edit->isValid());

    // The first letter moves the edit to Valid and the other two leave it there, so three keys
    // make one announcement.
    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Valid);
    EXPECT_EQ(activeText(), normal);
    ASSERT_EQ(validBool.count(), 1);
    EXPECT_TRUE(validBool.at(0).at(0).toBool());
    EXPECT_EQ(validPlain.count(), 1);
    EXPECT_FALSE(edit->popupIcon()->isVisible());
    EXPECT_EQ(edit->textMargins().right(), 0);

    QTest::keyClick(edit, Qt::Key_Exclam);
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Invalid);
    EXPECT_FALSE(edit->isValid());
    EXPECT_EQ(activeText(), QColor(Qt::red));
    EXPECT_EQ(inactiveText(), normal);
    EXPECT_TRUE(edit->popupIcon()->isVisible());
    // The margin of 30 keeps the text clear of the icon, which ends 10 pixels before the right
    // edge: QRect::right() is the last column inside, so in an edit 300 wide right() + 1 is 290.
    EXPECT_EQ(edit->textMargins().right(), 30);
    const QRect icon = edit->popupIcon()->geometry();
    EXPECT_EQ(icon.right() + 1, edit->width() - 10);
    EXPECT_EQ(icon.top(), edit->height() / 2 - icon.height() / 2);

    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Question);
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::ValidWithRemarks);
    EXPECT_TRUE(edit->isValid());
    EXPECT_EQ(activeText(), normal);
    EXPECT_TRUE(edit->popupIcon()->isVisible());

    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Valid);
    // Valid with remarks announces false although the edit counts it as valid.
    QList<bool> announced;
    for (const QList<QVariant>& call : validBool)
        announced.append(call.at(0).toBool());
    // One entry per change of state: "abc" true, "abc!" false, "abc" true, "abc?" false, "abc"
    // true.
    EXPECT_EQ(announced, (QList<bool>{true, false, true, false, true}));
    EXPECT_EQ(validPlain.count(), 5);

    edit->setErrorColor(Qt::blue);
    QTest::keyClick(edit, Qt::Key_Exclam);
    EXPECT_EQ(activeText(), QColor(Qt::blue));
}

TEST_F(ValidatingLineEditTest, InitialTextIsGreyUntilChangedAndCountsAsNeither)
{
    edit->setInitialText(QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Unchanged);
    EXPECT_EQ(activeText(), QColor(Qt::gray));

    edit->setFocus();
    // Puts the cursor behind "x" with nothing selected, so Y makes "xy" and Backspace brings back
    // exactly the initial text.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Y);
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Valid);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Unchanged);
    // Going back to the initial text restores the state but not the grey, so colour alone does not
    // tell that the edit is unchanged.
    EXPECT_NE(activeText(), QColor(Qt::gray));
    EXPECT_FALSE(edit->isValid());

    // An empty initial text never counts as unchanged, also when setting it leaves the empty text as it was.
    GLineEdit other(nullptr);
    other.setInitialText(QString(), true);
    EXPECT_EQ(other.state(), GBaseValidatingLineEdit::Valid);
    other.setText(QString());
    EXPECT_EQ(other.state(), GBaseValidatingLineEdit::Valid);
    QTest::keyClick(&other, Qt::Key_A);
    QTest::keyClick(&other, Qt::Key_Backspace);
    EXPECT_EQ(other.state(), GBaseValidatingLineEdit::Valid);

    // An initial text equal to the text already there is validated as well.
    QTest::keyClicks(&other, QStringLiteral("z"));
    other.setInitialText(QStringLiteral("z"));
    EXPECT_EQ(other.state(), GBaseValidatingLineEdit::Unchanged);
    EXPECT_FALSE(other.isValid());
}

TEST_F(ValidatingLineEditTest, PopupListsTheStatesAndIgnoreAlwaysRevalidates)
{
    Rules both;
    GLineEdit twoRules(&window);
    twoRules.addValidator(&both, &Rules::check);
    twoRules.addValidator(&both, &Rules::second);
    twoRules.setGeometry(0, 0, 300, 30);
    twoRules.show();
    QTest::keyClicks(&twoRules, QStringLiteral("?"));
    // Both validators add to one list, in the order they were added: "?" gives the question from
    // check, then the warning from second.
    ASSERT_EQ(twoRules.errorMessage().size(), 2);
    EXPECT_EQ(twoRules.errorMessage().at(0).message(), QStringLiteral("A question?"));

    QTest::keyClicks(edit, QStringLiteral("why?"));
    GPopupIcon* icon = edit->popupIcon();
    ASSERT_TRUE(icon->isVisible());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), icon->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(icon, &enter);
    GValidatingPopup* popup = icon->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const QList<QLabel*> labels = popup->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(vxtest::seenText(labels.first()), QStringLiteral("A question?"));
    QPushButton* ignore = popup->findChild<QPushButton*>();
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->text(), QStringLiteral("Ignore always"));

    QSignalSpy ignored(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged);
    QTest::mouseClick(ignore, Qt::LeftButton);
    // wait() counts only signals that arrive while it runs. The click must therefore return before
    // the list announces the change, which it does from the event loop.
    ASSERT_TRUE(ignored.wait(60000));
    EXPECT_TRUE(GGlobalIgnoreList::instance()->isWarningIgnored(QStringLiteral("question")));
    EXPECT_EQ(edit->state(), GBaseValidatingLineEdit::Valid);
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(icon->popup(), nullptr);
    EXPECT_EQ(edit->textMargins().right(), 0);
    // Every validating edit follows the global list: the other edit drops the ignored remark from its
    // icon and keeps the second one.
    EXPECT_EQ(twoRules.state(), GBaseValidatingLineEdit::ValidWithRemarks);
    ASSERT_EQ(twoRules.popupIcon()->validationList().size(), 1);
    EXPECT_EQ(twoRules.popupIcon()->validationList().first().message(), QStringLiteral("2"));
}

TEST_F(ValidatingLineEditTest, ErrorAndWarningPopupShowsTheErrorFirstThenASeparator)
{
    GPopupIcon* icon = edit->popupIcon();
    GValidationStateList list = GValidationStateList::error(QStringLiteral("Broken"));
    list.append(GValidationStateList::warning(QStringLiteral("w"), QStringLiteral("Careful")));
    // Set on the icon directly, past the edit and its validators, to get an error and a warning
    // together, which Rules::check cannot return.
    icon->setValidationList(list);
    EXPECT_EQ(icon->getMostImportantState(), GValidationState::Error);
    icon->updateAndShowPopup();
    const QList<QWidget*> widgets = icon->popup()->popupWidgets();
    ASSERT_EQ(widgets.size(), 3);
    EXPECT_EQ(vxtest::seenText(widgets.at(0)->findChild<QLabel*>()), QStringLiteral("Broken"));
    EXPECT_EQ(QString::fromLatin1(widgets.at(1)->metaObject()->className()), QStringLiteral("vx::GSeparatorWidget"));
    EXPECT_EQ(vxtest::seenText(widgets.at(2)->findChild<QLabel*>()), QStringLiteral("Careful"));
    EXPECT_EQ(widgets.at(0)->findChild<QPushButton*>(), nullptr);
    EXPECT_NE(widgets.at(2)->findChild<QPushButton*>(), nullptr);

    // With buttons the balloon waits for the mouse; without, it goes on the next turn.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(icon, &leave);
    QCoreApplication::processEvents();
    // Still there after one turn because the warning has a button; QTRY_COMPARE then keeps the
    // event loop running until the balloon is gone or its time limit ends the test.
    EXPECT_NE(icon->popup(), nullptr);
    QTRY_COMPARE(icon->popup(), nullptr);

    icon->setError(QStringLiteral("Only an error"));
    icon->updateAndShowPopup();
    QApplication::sendEvent(icon, &leave);
    QTRY_COMPARE(icon->popup(), nullptr);
    // An empty text clears the icon here, whereas GValidationStateList::error() with an empty text
    // still yields an error.
    icon->setError(QString());
    EXPECT_FALSE(icon->isVisible());
}

TEST_F(ValidatingLineEditTest, PopupLinksOpenThroughTheDesktop)
{
    UrlCatcher catcher;
    edit->popupIcon()->setError(QStringLiteral("See <a href=\"https://example.org/help\">help</a>"));
    edit->popupIcon()->updateAndShowPopup();
    QLabel* label = edit->popupIcon()->popup()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    emit label->linkActivated(QStringLiteral("https://example.org/help"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl(QStringLiteral("https://example.org/help")));
    EXPECT_FALSE(edit->popupIcon()->popup()->isVisible());
}

TEST_F(ValidatingLineEditTest, ValidTextReachesTheBoundPropertyInvalidDoesNot)
{
    QLabel target(QStringLiteral("start"));
    QSignalSpy values(edit, &GLineEdit::stringValueChanged);
    edit->connectToProperty(&target, "text");
    EXPECT_EQ(edit->text(), QStringLiteral("start"));

    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("ok"));
    EXPECT_EQ(target.text(), QStringLiteral("ok"));
    QTest::keyClick(edit, Qt::Key_Exclam);
    // The edit now holds "ok!", but neither the property nor stringValueChanged gets the invalid
    // text.
    EXPECT_EQ(target.text(), QStringLiteral("ok"));
    EXPECT_EQ(values.last().at(0).toString(), QStringLiteral("ok"));

    const int before = rules.calls;
    // Passing the text already shown changes nothing in the edit, yet it must run the validator
    // once more.
    edit->updateText(edit->text());
    EXPECT_EQ(rules.calls, before + 1);
}

TEST_F(ValidatingLineEditTest, BindingWithoutNotifySignalLogsAndStillShowsTheValue)
{
    MessageCatcher messages;
    QWidget widget;
    widget.setToolTip(QStringLiteral("tip"));
    // QWidget's toolTip has no notify signal, so later changes cannot be followed, but the value
    // is read once on connecting.
    edit->connectToProperty(&widget, "toolTip");
    EXPECT_EQ(edit->text(), QStringLiteral("tip"));

    // objectName has a notify signal, but with a text argument that setValue(uint) does not take.
    QObject target;
    GHexLineEdit32 hex(nullptr);
    hex.connectToProperty(&target, "objectName");
    EXPECT_EQ(messages.critical, (QStringList{QStringLiteral("connection to property toolTip failed."),
                                              QStringLiteral("connection to property objectName failed.")}));
}

TEST_F(ValidatingLineEditTest, SetNumCharsLimitsLengthAndWidth)
{
    edit->setNumChars(4);
    EXPECT_EQ(edit->maxLength(), 4);
    const QFontMetrics metrics(edit->font());
    // For 4 characters the width may lie between two and four capital Ms, with 6 pixels added to
    // each bound.
    EXPECT_EQ(edit->minimumWidth(), metrics.horizontalAdvance(QStringLiteral("MM")) + 6);
    EXPECT_EQ(edit->maximumWidth(), metrics.horizontalAdvance(QStringLiteral("MMMM")) + 6);
}

// One typed text and its outcome. In error, "hex" is short for the long message about allowed
// characters, other texts are compared as they stand, and for valid texts the field is not read.
struct HexCase
{
    const char* typed;
    bool valid;
    const char* error;
};

TEST(GHexLineEdit32Test, TypedTextsAreCheckedByTheHexRules)
{
    const QString notHex = QStringLiteral("Not a valid hexadecimal value. Allowed characters are 0-9 a-f.");
    // Blanks are refused rather than trimmed, and length counts characters, not value:
    // "00000000ff" is only 255 but has ten digits and is too long.
    const HexCase cases[] = {
        {"ab", true, ""},       {"AB", true, ""},
        {" ab", false, "hex"},  {"a b", false, "hex"},
        {"12g", false, "hex"},  {"123456789", false, "Maximum length: 8 hex characters"},
        {"ffffffff", true, ""}, {"00000000ff", false, "Maximum length: 8 hex characters"},
    };
    for (const HexCase& c : cases) {
        GHexLineEdit32 edit(nullptr);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.isValid(), c.valid) << c.typed;
        if (!c.valid) {
            ASSERT_EQ(edit.errorMessage().size(), 1) << c.typed;
            const QString expected = QLatin1String(c.error) == QLatin1String("hex") ? notHex
                                                                                    : QString::fromLatin1(c.error);
            EXPECT_EQ(edit.errorMessage().constFirst().message(), expected) << c.typed;
            EXPECT_FALSE(edit.errorMessage().constFirst().hasButtons());
        }
    }
}

TEST(GHexLineEdit32Test, ValuesAreShownAsEightDigitsAndReadBack)
{
    GHexLineEdit32 edit(nullptr);
    EXPECT_EQ(edit.minimumWidth(), 200);
    EXPECT_EQ(edit.value(), 0u);
    edit.setValue(255);
    EXPECT_EQ(edit.text(), QStringLiteral("000000FF"));
    EXPECT_EQ(edit.value(), 255u);
    edit.setValue(std::numeric_limits<uint>::max());
    EXPECT_EQ(edit.text(), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(edit.value(), std::numeric_limits<uint>::max());
    edit.setValue(0);
    // Zero is shown as empty text, not as eight zeros, and empty text reads as 0, as the first
    // check of value() shows, so the round trip holds here too.
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(edit.isValid());
}

// A bound property whose notify echo would rewrite the text while the user types.
class HexTarget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint mask READ mask WRITE setMask NOTIFY maskChanged)

public:
    uint mask() const { return mMask; }
    // Announces every write, also one that leaves the value as it was, so each value the edit
    // writes comes straight back to it.
    void setMask(uint mask)
    {
        mMask = mask;
        emit maskChanged(mask);
    }

signals:
    void maskChanged(uint mask);

private:
    uint mMask = 0x10;
};

TEST(GHexLineEdit32Test, TypedValuesReachTheBoundPropertyWithoutBeingRewritten)
{
    HexTarget target;
    GHexLineEdit32 edit(nullptr);
    QSignalSpy values(&edit, &GHexLineEdit32::uintValueChanged);
    edit.connectToProperty(&target, "mask");
    EXPECT_EQ(edit.text(), QStringLiteral("00000010"));
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("a1"));
    // Typing "a" writes 0xa and the target at once announces it; were the echo shown, the text
    // would become "0000000A" before the "1" arrives.
    EXPECT_EQ(edit.text(), QStringLiteral("a1"));
    EXPECT_EQ(target.mask(), 0xa1u);
    EXPECT_EQ(values.last().at(0).toUInt(), 0xa1u);
    QTest::keyClick(&edit, Qt::Key_Z);
    EXPECT_EQ(target.mask(), 0xa1u);
    // A change made from outside is shown in full form, even over the invalid text left by the Z.
    target.setMask(0xbeef);
    EXPECT_EQ(edit.text(), QStringLiteral("0000BEEF"));
}

} // namespace

#include "ValidatingLineEditTest.moc"
