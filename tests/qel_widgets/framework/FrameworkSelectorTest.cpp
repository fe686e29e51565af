/*
 * Tests the dialog for choosing a framework: its sectioned list, the text filter, preselection,
 * the ways to choose or cancel, the painting of separators and the link to a web page. The fixture
 * builds the dialog from four made-up frameworks and attaches Qt's model checker to the model
 * behind the list. Most checks read that model or the widgets directly. Where exec is tested, a
 * script is prepared first, since exec does not return until something inside the dialog closes
 * it.
 */
#include "../validation/ValidationTestSupport.h"
#include "ModalScript.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/widgets/framework/GFrameworkDescription.h"
#include "qel_tools/widgets/framework/GFrameworkListRenderDelegate.h"
#include "qel_tools/widgets/framework/GFrameworkSelector.h"
#include "ui_GFrameworkSelector.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QTest>

#include <memory>

using namespace vx;

namespace {

// A framework with a fixed id and name. The dialog shows the name and reports the id as the
// result, so the tests use different texts for the two.
class Framework : public GFrameworkDescription
{
public:
    Framework(QString id, QString name)
        : mId(std::move(id))
        , mName(std::move(name))
    {
    }
    QString frameworkId() const override { return mId; }
    QString displayName() const override { return mName; }
    GIcon icon() const override { return GIcon(QStringLiteral(":/qel_tools/icons/Icons_Open.svg")); }

private:
    QString mId;
    QString mName;
};

// What the list shows, in order: separators by their label in brackets.
QStringList shownRows(const GFrameworkSelector& selector)
{
    QStringList rows;
    const QAbstractItemModel* model = selector.proxyModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Separators are told apart by the dashes at the start of their text. The dashes are
        // removed and the label is put in brackets, so a separator cannot be confused with a
        // framework of the same name.
        const QString text = model->index(row, 0).data().toString();
        rows.append(text.startsWith(QStringLiteral("---"))
                        ? QStringLiteral("[%1]").arg(QString(text).remove(QStringLiteral("---")))
                        : text);
    }
    return rows;
}

QPushButton* convertButton(const GFrameworkSelector& selector)
{
    return selector.ui()->createProjectButton;
}

// Finds a row by its shown text. A framework can stand in several sections, so occurrence picks
// which match is meant, 0 being the topmost; without such a match the index is invalid.
QModelIndex rowNamed(const GFrameworkSelector& selector, const QString& text, int occurrence = 0)
{
    const QAbstractItemModel* model = selector.proxyModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The count goes down only on a matching text, because && skips the right side otherwise.
        if (model->index(row, 0).data().toString() == text && occurrence-- == 0)
            return model->index(row, 0);
    }
    return {};
}

// The frameworks are members, so they outlive the dialogs that a test body creates from pointers
// to them.
class FrameworkSelectorTest : public ::testing::Test
{
protected:
    // Fills the popular section with Cocos2d-x and Unity, the generic one with JSON, and the last
    // one with all four. lastUsed may be null and preselected may be empty.
    std::unique_ptr<GFrameworkSelector> make(const GFrameworkDescription* lastUsed, const QString& preselected)
    {
        auto selector = std::make_unique<GFrameworkSelector>(
            nullptr, lastUsed, QList<const GFrameworkDescription*>{&cocos, &unity},
            QList<const GFrameworkDescription*>{&json},
            QList<const GFrameworkDescription*>{&cocos, &json, &unity, &unreal}, preselected);
        // A breach of the model rules ends the run at once. Each call replaces the checker, so
        // with several dialogs in one test the newest is the one being watched.
        tester = std::make_unique<QAbstractItemModelTester>(selector->proxyModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return selector;
    }

    Framework cocos{QStringLiteral("cocos2d"), QStringLiteral("Cocos2d-x")};
    Framework unity{QStringLiteral("unity"), QStringLiteral("Unity")};
    Framework json{QStringLiteral("json"), QStringLiteral("JSON (Hash)")};
    Framework unreal{QStringLiteral("unreal"), QStringLiteral("Unreal Engine")};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// A framework used last moves from popular to a section of its own at the top, but keeps its place
// under all. Without one, that section is missing.
TEST_F(FrameworkSelectorTest, SectionsListTheLastUsedFrameworkOnceAbovePopular)
{
    const auto withoutLast = make(nullptr, QString());
    EXPECT_EQ(shownRows(*withoutLast),
              (QStringList{QStringLiteral("[popular]"), QStringLiteral("Cocos2d-x"), QStringLiteral("Unity"),
                           QStringLiteral("[generic]"), QStringLiteral("JSON (Hash)"), QStringLiteral("[all]"),
                           QStringLiteral("Cocos2d-x"), QStringLiteral("JSON (Hash)"), QStringLiteral("Unity"),
                           QStringLiteral("Unreal Engine")}));
    EXPECT_EQ(withoutLast->windowTitle(), QStringLiteral("Convert to framework"));
    EXPECT_EQ(convertButton(*withoutLast)->text(), QStringLiteral("Convert"));
    // Nothing is preselected, so there is nothing to convert yet.
    EXPECT_FALSE(convertButton(*withoutLast)->isEnabled());
    EXPECT_TRUE(withoutLast->applyDefaultSettingsChecked());
    EXPECT_TRUE(withoutLast->ui()->leftSideWidget->isHidden());

    const auto withLast = make(&unity, QString());
    EXPECT_EQ(shownRows(*withLast).mid(0, 4), (QStringList{QStringLiteral("[last used]"), QStringLiteral("Unity"),
                                                           QStringLiteral("[popular]"), QStringLiteral("Cocos2d-x")}));
    EXPECT_EQ(shownRows(*withLast).count(QStringLiteral("Unity")), 2); // last used and all

    // Separators can be neither chosen nor selected.
    const QModelIndex separator = withLast->proxyModel()->index(0, 0);
    EXPECT_FALSE(separator.flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(separator.flags() & Qt::ItemIsEnabled);
}

// While a filter is set, just the matches from the last section remain, without separators. Unity
// would otherwise show up twice for "un", as it is also the last used framework.
TEST_F(FrameworkSelectorTest, TypingFiltersTheAllSectionIgnoringCase)
{
    const auto selector = make(&unity, QString());
    selector->show();
    QLineEdit* filter = selector->ui()->filterLineEdit;
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Filter"));

    struct Case
    {
        QString typed;
        QStringList shown;
    };
    const Case cases[] = {
        {QStringLiteral("un"), {QStringLiteral("Unity"), QStringLiteral("Unreal Engine")}},
        {QStringLiteral("JSON"), {QStringLiteral("JSON (Hash)")}},
        {QStringLiteral("c"), {QStringLiteral("Cocos2d-x")}},
        {QStringLiteral("xyz"), {}},
    };
    for (const Case& c : cases) {
        // The cases build on an empty field; otherwise the typed texts would run together.
        filter->clear();
        QTest::keyClicks(filter, c.typed);
        EXPECT_EQ(shownRows(*selector), c.shown) << qPrintable(c.typed);
    }
    // Clearing the text shows everything again.
    filter->selectAll();
    QTest::keyClick(filter, Qt::Key_Backspace);
    // Four separators, plus one last used, one popular, one generic and four under all, make 11
    // rows.
    EXPECT_EQ(shownRows(*selector).size(), 11);
}

// Runs three dialogs one after the other: a click followed by Convert, a double click, and a
// cancel. Each result is read after exec has returned.
TEST_F(FrameworkSelectorTest, PreselectionAndChoosingByClickOrDoubleClick)
{
    // Cocos2d-x stands under "popular" and "all": only its first entry is selected.
    const auto selector = make(nullptr, QStringLiteral("cocos2d"));
    QListView* list = selector->ui()->frameworkList;
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // Asserted, because first() needs an entry.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first(), rowNamed(*selector, QStringLiteral("Cocos2d-x")));
    EXPECT_TRUE(convertButton(*selector)->isEnabled());

    vxtest::ModalScript script;
    script.then([&](QWidget*) {
        // A click on "Unreal Engine", then Convert.
        list->scrollTo(rowNamed(*selector, QStringLiteral("Unreal Engine")));
        // Item views receive mouse events on their viewport, and visualRect is given in its
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(rowNamed(*selector, QStringLiteral("Unreal Engine"))).center());
        QTest::mouseClick(convertButton(*selector), Qt::LeftButton);
    });
    EXPECT_EQ(selector->exec(), QDialog::Accepted);
    // Shows that the script really ran its one step and that the dialog was not closed in some
    // other way.
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(selector->selectedFramework(), QStringLiteral("unreal"));

    // A double click on an entry chooses it at once; Cancel chooses nothing.
    const auto second = make(nullptr, QString());
    QListView* secondList = second->ui()->frameworkList;
    vxtest::ModalScript doubleClick;
    doubleClick.then([&](QWidget*) {
        // Taken inside the script, when the dialog is open and its list has been laid out.
        const QRect rect = secondList->visualRect(rowNamed(*second, QStringLiteral("JSON (Hash)")));
        // Qt Test's double click sends no press of its own; the view wants one on the same entry.
        QTest::mousePress(secondList->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(secondList->viewport(), Qt::LeftButton, {}, rect.center());
    });
    EXPECT_EQ(second->exec(), QDialog::Accepted);
    EXPECT_EQ(second->selectedFramework(), QStringLiteral("json"));

    const auto third = make(nullptr, QString());
    vxtest::ModalScript cancel;
    cancel.then([&](QWidget*) {
        QTest::mouseClick(convertButton(*third), Qt::LeftButton); // nothing selected: nothing happens
        EXPECT_TRUE(third->isVisible());
        QTest::mouseClick(third->ui()->cancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(third->exec(), QDialog::Rejected);
    EXPECT_TRUE(third->selectedFramework().isEmpty());
}

// Looks at the painted pixels of the topmost separator, popular. Places along its middle are
// sampled for ink: near both ends, just outside the gaps and inside them.
TEST_F(FrameworkSelectorTest, SeparatorsPaintTheirLabelBetweenTwoLines)
{
    const auto selector = make(nullptr, QString());
    QListView* list = selector->ui()->frameworkList;
    selector->show();
    // The picture and the rectangles mean something only once the window is laid out and on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
    const QModelIndex separator = selector->proxyModel()->index(0, 0);
    const QRect rect = list->visualRect(separator);
    EXPECT_EQ(rect.height(), list->fontMetrics().height());

    const QImage image = list->viewport()->grab().toImage();
    // The rectangles are in logical pixels and the image in device pixels, so each coordinate is
    // multiplied by this ratio before a pixel is read.
    const qreal ratio = image.devicePixelRatio();
    const int textWidth = list->fontMetrics().horizontalAdvance(QStringLiteral("popular"));
    // The label is centred in the row, so it starts half its width left of the middle.
    const int textStart = rect.left() + rect.width() / 2 - textWidth / 2;
    const int y = (rect.top() + rect.bottom()) / 2;
    // Sampled at the top edge of the row, away from the line in its middle, to serve as the colour
    // of an empty place.
    const QColor background = image.pixelColor(int((rect.left() + 2) * ratio), int(rect.top() * ratio));
    // A one-pixel line at any scale: inked when one of the device rows around its place differs.
    auto inked = [&](int x) {
        for (int dy = -1; dy <= 1; ++dy) {
            // Half a pixel is added to hit the middle of the logical pixel: at a ratio of 2, x = 3
            // reads device column 7.
            if (image.pixelColor(int((x + 0.5) * ratio), int(y * ratio) + dy) != background)
                return true;
        }
        return false;
    };
    // Lines on both sides, a gap of 10 pixels on either side of the label.
    EXPECT_TRUE(inked(rect.left() + 2));
    // 14 pixels from the label is past the gap and on the line, while 6 pixels is inside the gap.
    EXPECT_TRUE(inked(textStart - 14));
    EXPECT_FALSE(inked(textStart - 6));
    EXPECT_FALSE(inked(textStart + textWidth + 6));
    EXPECT_TRUE(inked(textStart + textWidth + 14));
    EXPECT_TRUE(inked(rect.right() - 2));
}

// The link must open the address that the application's URL provider gives for this key, and the
// dialog must stay open behind it.
TEST_F(FrameworkSelectorTest, TheCustomFormatLinkOpensTheMakersPageInTheBrowser)
{
    // Created before the dialog, and also asked for the expected address below, so the test does
    // not repeat the address itself.
    GApplicationAddons application(QStringLiteral("Vellumix3D"), QStringLiteral("vx3d"));
    // Collects the addresses that would otherwise go to the desktop's browser, and has to exist
    // before the click.
    UrlCatcher browser;
    const auto selector = make(nullptr, QString());
    selector->show();
    GTextButton* link = selector->ui()->createExporterLabel;
    EXPECT_EQ(link->text(), QStringLiteral("Create your own data format..."));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(browser.opened, QList<QUrl>{application.urlProvider()->url(QStringLiteral("custom-exporter"), {})});
    EXPECT_TRUE(selector->isVisible());
}
