#include "qel_tools/widgets/GMessageBox.h"
#include "ModalScript.h"
#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GWrappingTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

using namespace vx;

namespace {

// Waits for the modal box to open, lets the check look at it, then answers it as the user would.
void answerModalBox(std::function<void(QMessageBox*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        answer(box);
    });
    timer->start();
}

// A box runs no loop of its own: runs the event loop until the box a call opened has been answered.
void untilAnswered()
{
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000));
}

struct SeenBox
{
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QSize iconPixels;
    QWidget* parent = nullptr;
    QString windowTitle;
    Qt::WindowModality modality = Qt::NonModal;
};

SeenBox look(QMessageBox* box)
{
    SeenBox seen;
    seen.text = box->text();
    seen.informativeText = box->informativeText();
    seen.buttons = box->standardButtons();
    seen.defaultButton = box->standardButton(box->defaultButton());
    seen.iconPixels = box->iconPixmap().size();
    seen.parent = box->parentWidget();
    seen.windowTitle = box->windowTitle();
    seen.modality = box->windowModality();
    return seen;
}

TEST(GMessageBox, EachTypeShowsItsTextsIconAndButtons)
{
    const qreal ratio = qApp->devicePixelRatio();
    const QSize iconPixels(int(48 * ratio), int(48 * ratio));
    const struct
    {
        GMessageBox::MessageType type;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    } cases[] = {
        {GMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
        {GMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        {GMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
        {GMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        SeenBox seen;
        answerModalBox([&seen](QMessageBox* box) {
            seen = look(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        int result = -1;
        GMessageBox::messagebox(c.type, QStringLiteral("Failed to pack textures"),
                                QStringLiteral("The atlas is too small."), nullptr,
                                [&result](int answer) { result = answer; });
        untilAnswered();
        EXPECT_EQ(result, c.defaultButton) << "Return takes the default button";
        EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
        EXPECT_EQ(seen.informativeText, QStringLiteral("The atlas is too small.\n"));
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        EXPECT_EQ(seen.iconPixels, iconPixels);
        EXPECT_TRUE(seen.windowTitle.isEmpty() || seen.windowTitle == QApplication::applicationDisplayName());
    }
}

TEST(GMessageBox, QuestionAnsweredYesByClickAndOpenedOverTheActiveWindow)
{
    QMainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    SeenBox seen;
    answerModalBox([&seen](QMessageBox* box) {
        seen = look(box);
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    int answer = -1;
    GMessageBox::question(QStringLiteral("Replace the file?"), QString(), nullptr,
                          [&answer](int button) { answer = button; });
    untilAnswered();
    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_EQ(seen.parent, &window);
    EXPECT_EQ(seen.informativeText, QStringLiteral("\n"));
}

// Whether the user can select the label's text (and so copy it). An informative text too long for a
// label's line shows in a view in the label's place.
bool selectable(QMessageBox* box, const char* labelName)
{
    auto* label = box->findChild<QLabel*>(QString::fromLatin1(labelName));
    if (label && label->isVisible())
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    auto* view = box->findChild<GWrappingTextView*>();
    return qstrcmp(labelName, "qt_msgbox_informativelabel") == 0 && view && view->isVisible()
           && (view->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(GMessageBox, AnErrorShowsWhatFailedThenItsFullTextAndDetailsForCopying)
{
    const struct
    {
        const char* name;
        Error error;
        QString details;
        QString informative;
    } cases[] = {
        {"file error", FileError(QStringLiteral("Permission denied"), QStringLiteral("/out/textures"), -1), QString(),
         QStringLiteral("/out/textures: Permission denied\n")},
        {"with details", Error(QStringLiteral("Can't read app cast feed. (No XML)")),
         QStringLiteral("Host x not found"),
         QStringLiteral("Can't read app cast feed. (No XML)\n\nHost x not found\n")},
        {"markup in a cause", Error(QStringLiteral("expected a node name, found '<b>' & more")), QString(),
         QStringLiteral("expected a node name, found '<b>' & more\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        bool textsSelectable = false;
        bool plain = false;
        answerModalBox([&](QMessageBox* box) {
            seen = look(box);
            textsSelectable = selectable(box, "qt_msgbox_label") && selectable(box, "qt_msgbox_informativelabel");
            auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            plain = informative && informative->textFormat() == Qt::PlainText;
            QTest::keyClick(box, Qt::Key_Return);
        });
        GMessageBox::showError(QStringLiteral("Failed to pack textures"), c.error, c.details);
        untilAnswered();
        EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
        EXPECT_EQ(seen.informativeText, c.informative);
        EXPECT_EQ(seen.buttons, QMessageBox::Ok);
        EXPECT_TRUE(textsSelectable);
        EXPECT_TRUE(plain) << "a cause is shown as it is, never as markup";
    }
}

// Regression: the copy of a long path from a box turned a no-break space into a plain space, so that the
// copied path named another file, and select-all added a line break the text did not hold; an ESC in a
// failure's text showed raw. The box shows such characters escaped, and what is copied, by the keys or
// by the context menu, is the text shown, character for character.
TEST(GMessageBox, WhatIsCopiedFromABoxIsTheTextItShows)
{
    const QString nbsp(QChar::Nbsp);
    const struct
    {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"a long path with no-break spaces",
         QStringLiteral("/home/me/Spiele") + nbsp + QStringLiteral("neu/") + QString(150, QLatin1Char('x'))
             + QStringLiteral("/m") + nbsp + QStringLiteral(".fbx: File not found"),
         QString()},
        {"a short one", QStringLiteral("/a") + nbsp + QStringLiteral("b/m.fbx: File not found"), QString()},
        {"an ESC and a zero-width space", QStringLiteral("/a\x1b[2J/zw\u200B/m.fbx: File not found"),
         QStringLiteral("/a\\x1B[2J/zw\\xE2\\x80\\x8B/m.fbx: File not found")},
        // A noncharacter, which the box's text document would take for a frame's mark and break the line at.
        {"a noncharacter", QStringLiteral("/a") + nbsp + QStringLiteral("b/Mod\uFDD0Line two.txt: File not found"),
         QStringLiteral("/a") + nbsp + QStringLiteral("b/Mod\\xEF\\xB7\\x90Line two.txt: File not found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shownText = c.shown.isEmpty() ? c.text : c.shown;
        SeenBox seen;
        QString byKeys;
        QString byMenu;
        answerModalBox([&](QMessageBox* box) {
            seen = look(box);
            auto* view = box->findChild<GWrappingTextView*>();
            if (view && view->isVisible()) {
                QGuiApplication::clipboard()->clear();
                QTest::mouseClick(view->viewport(), Qt::LeftButton);
                QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
                byKeys = QGuiApplication::clipboard()->text();
                QGuiApplication::clipboard()->clear();
                // The context menu's Copy, on the selection the keys made.
                std::unique_ptr<QMenu> menu(view->createStandardContextMenu());
                for (QAction* action : menu->actions()) {
                    if (action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Copy")))
                        action->trigger();
                }
                byMenu = QGuiApplication::clipboard()->text();
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        GMessageBox::showError(QStringLiteral("Failed to load"), Error(c.text));
        untilAnswered();
        EXPECT_EQ(seen.informativeText, shownText + QLatin1Char('\n'));
        if (c.text.contains(nbsp)) {
            EXPECT_EQ(byKeys, shownText);
            EXPECT_EQ(byMenu, shownText);
        }
    }
}

// The offscreen platform starts no browser, as a desktop without one does not.
TEST(GMessageBox, AWebPageWithoutBrowserShowsItsAddressToCopy)
{
    const QUrl page(QStringLiteral("https://www.vellumix3d.com/docs?lang=en"));
    QGuiApplication::clipboard()->clear();
    SeenBox seen;
    bool textsSelectable = false;
    answerModalBox([&](QMessageBox* box) {
        seen = look(box);
        textsSelectable = selectable(box, "qt_msgbox_informativelabel");
        QPushButton* copy = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Copy Address"))
                copy = qobject_cast<QPushButton*>(button);
        ASSERT_NE(copy, nullptr);
        QTest::mouseClick(copy, Qt::LeftButton);
    });
    EXPECT_FALSE(GMessageBox::openWebPage(page));
    untilAnswered();
    EXPECT_EQ(seen.text, QStringLiteral("No web browser could be opened."));
    EXPECT_TRUE(seen.informativeText.contains(page.toString())) << seen.informativeText.toStdString();
    EXPECT_TRUE(textsSelectable);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.toString());

    // A local page is shown as its path.
    answerModalBox([&](QMessageBox* box) {
        seen = look(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(GMessageBox::openWebPage(QUrl::fromLocalFile(QStringLiteral("/usr/share/doc/licence.html"))));
    untilAnswered();
    EXPECT_TRUE(seen.informativeText.contains(QStringLiteral("\n/usr/share/doc/licence.html")))
        << seen.informativeText.toStdString();
}

// An address longer than a label's line is shown as it is, broken over lines by the view alone: the box
// stays narrow, the whole text shows, and what a user selects and copies is the address.
TEST(GMessageBox, ALongAddressIsShownAsItIsAndWrappedInANarrowBox)
{
    const QString folder = QStringLiteral("/home/me/Ein sehr langer Ordner f\u00FCr Spiele \u00E9 \u00FC/")
                           + QString(150, QLatin1Char('x')) + QStringLiteral("/My Projects");
    const struct
    {
        const char* name;
        QUrl page;
        QString address;
    } cases[] = {
        {"a local page", QUrl::fromLocalFile(folder + QStringLiteral("/licence.html")),
         folder + QStringLiteral("/licence.html")},
        {"a web page", QUrl(QStringLiteral("https://www.vellumix3d.com/docs/") + QString(160, QLatin1Char('p'))),
         QStringLiteral("https://www.vellumix3d.com/docs/") + QString(160, QLatin1Char('p'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        QString shown;
        QString copied;
        int width = 0;
        bool wholeTextShows = false;
        answerModalBox([&](QMessageBox* box) {
            seen = look(box);
            width = box->frameGeometry().width();
            auto* view = box->findChild<GWrappingTextView*>();
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->isVisible());
            EXPECT_FALSE(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->isVisible());
            shown = view->toPlainText();
            wholeTextShows = view->height() >= view->heightForWidth(view->width());
            QGuiApplication::clipboard()->clear();
            QTest::mouseClick(view->viewport(), Qt::LeftButton);
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_FALSE(GMessageBox::openWebPage(c.page));
        untilAnswered();
        const QString informative = QStringLiteral("Open this address in your web browser:\n\n") + c.address;
        EXPECT_EQ(seen.informativeText, informative + QLatin1Char('\n'));
        EXPECT_EQ(shown, informative);
        EXPECT_EQ(copied, informative);
        EXPECT_TRUE(wholeTextShows);
        EXPECT_GT(width, 0);
        EXPECT_LT(width, 700);
    }

    // A short text in the same box afterwards is the label's again.
    GMessageBox box(GMessageBox::Warning);
    box.setMessage(QStringLiteral("Long"), QString(200, QLatin1Char('a')));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.hide();
    box.setMessage(QStringLiteral("Short"), QStringLiteral("a b c"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->isVisible());
    EXPECT_FALSE(box.findChild<GWrappingTextView*>()->isVisible());
}

// A box's size and what the user reaches in it.
struct BoxOnScreen
{
    QRect available; // of the box's screen
    QRect frame;
    QRect ok;
    QSize size;
    bool labelShows = false;
    bool scrolls = false; // the text's scroll bar shows, with somewhere to go
    QString copied;       // all of the text, selected and copied by the keys
};

BoxOnScreen measure(QMessageBox* box)
{
    BoxOnScreen seen;
    seen.available = box->screen()->availableGeometry();
    seen.frame = box->frameGeometry();
    seen.size = box->size();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    seen.labelShows = label && label->isVisible();
    auto* view = box->findChild<GWrappingTextView*>();
    if (view && view->isVisible()) {
        seen.scrolls = view->verticalScrollBar()->isVisible() && view->verticalScrollBar()->maximum() > 0;
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        seen.copied = QGuiApplication::clipboard()->text();
    }
    return seen;
}

// Clicks the box's OK button where it shows, through the box's window as the user's click comes.
void clickOk(QMessageBox* box)
{
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier, ok->mapTo(box, ok->rect().center()));
}

// Regression: the box naming the 10,000 models of a project that could not be loaded was 32,767 pixels
// tall, its OK button out of reach. A text taller than the screen scrolls inside a box that fits the
// available height of the box's screen, and is copied whole; OK is on the screen and closes the box.
TEST(GMessageBox, ATextTallerThanTheScreenScrollsInABoxThatFits)
{
    QStringList models;
    for (int i = 0; i < 10000; ++i)
        models.append(QStringLiteral("/home/me/models/crate %1.fbx\n    File not found").arg(QString::number(i)));
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.append(QStringList(200, QStringLiteral("word")).join(QLatin1Char(' ')));
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        {"10,000 models", QStringLiteral("Failed to load following files:\n\n") + models.join(QLatin1Char('\n'))},
        {"a few lines that wrap to many", paragraphs.join(QLatin1Char('\n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxOnScreen seen;
        bool closedByClick = false;
        answerModalBox([&](QMessageBox* box) {
            seen = measure(box);
            clickOk(box);
            closedByClick = !box->isVisible();
            if (!closedByClick)
                box->reject();
        });
        int answer = -1;
        GMessageBox::showError(QStringLiteral("Some models of the project could not be loaded."), Error(c.text), {},
                               nullptr, [&answer](int button) { answer = button; });
        untilAnswered();
        EXPECT_EQ(answer, QMessageBox::Ok);
        // As high as the screen's room at most; Qt's box is as wide as a narrow screen, its frame aside.
        EXPECT_TRUE(seen.frame.top() >= seen.available.top() && seen.frame.bottom() <= seen.available.bottom())
            << "box " << seen.frame.height() << " high at " << seen.frame.y() << " on a screen of "
            << seen.available.height();
        EXPECT_TRUE(seen.available.contains(seen.ok) && seen.frame.contains(seen.ok));
        EXPECT_TRUE(closedByClick);
        EXPECT_TRUE(seen.scrolls);
        EXPECT_EQ(seen.copied, c.text);
    }
}

// A text that fits on the screen shows as a message box shows it: its label, and the box's size that of
// Qt's own box with the same texts, icon and buttons.
TEST(GMessageBox, ATextThatFitsKeepsTheBoxsOwnSize)
{
    const struct
    {
        const char* name;
        QString informative;
    } cases[] = {
        {"a line", QStringLiteral("The atlas is too small.")},
        {"10 lines", QStringList(10, QStringLiteral("/home/me/models/crate.fbx")).join(QLatin1Char('\n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxOnScreen ours;
        answerModalBox([&ours](QMessageBox* box) {
            ours = measure(box);
            clickOk(box);
        });
        GMessageBox::critical(QStringLiteral("Failed to pack textures"), c.informative);
        untilAnswered();
        QMessageBox qts;
        qts.setIconPixmap(GIcon(QStringLiteral(":/qel_tools/icons/messagebox/Critical.svg")).deviceSpecificPixmap());
        qts.setText(QStringLiteral("Failed to pack textures"));
        qts.setInformativeText(c.informative + QLatin1Char('\n'));
        qts.setStandardButtons(QMessageBox::Ok);
        BoxOnScreen theirs;
        answerModalBox([&theirs](QMessageBox* box) {
            theirs = measure(box);
            clickOk(box);
        });
        qts.exec();
        EXPECT_TRUE(ours.labelShows);
        EXPECT_EQ(ours.size, theirs.size);
    }
}

// A browser that starts: nothing else shows.
class PageCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(GMessageBox, AWebPageThatOpensShowsNoBox)
{
    PageCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QUrl page(QStringLiteral("https://www.vellumix3d.com/"));
    EXPECT_TRUE(GMessageBox::openWebPage(page));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{page});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Two project windows: a box about the first opens over it, modal to it alone; the second window's menus
// keep working meanwhile.
TEST(GMessageBox, ABoxOpensOverItsWindowAndLeavesTheOtherWindowsUsable)
{
    vxtest::WindowWithMenu first;
    vxtest::WindowWithMenu second;
    auto* inside = new QLabel(QStringLiteral("a card"), &first);
    // A dialog of the first window that has ended (a progress dialog hidden before its failure box).
    auto* ended = new QDialog(&first);
    first.show();
    second.move(first.geometry().topRight() + QPoint(50, 0));
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first) && QTest::qWaitForWindowExposed(&second));
    // The user works in the other window when the box comes up.
    second.activateWindow();

    const QUrl page(QStringLiteral("https://www.vellumix3d.com/docs"));
    const struct
    {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        {"showError",
         [&] {
             GMessageBox::showError(QStringLiteral("Failed to pack textures"), Error(QStringLiteral("x")), {}, inside);
         }},
        {"showError from an ended dialog",
         [&] { GMessageBox::showError(QStringLiteral("Failed"), Error(QStringLiteral("x")), {}, ended); }},
        {"critical", [&] { GMessageBox::critical(QStringLiteral("No more textures supported"), QString(), inside); }},
        {"about no widget while an ended dialog is still the active window",
         [&] {
             QApplication::setActiveWindow(ended);
             GMessageBox::critical(QStringLiteral("Update downloaded"), QString());
         }},
        {"question", [&] { GMessageBox::question(QStringLiteral("Replace?"), QString(), inside); }},
        {"constructed", [&] { (new GMessageBox(GMessageBox::Information, inside))->openAnswered(); }},
        {"no browser", [&] { GMessageBox::openWebPage(page, inside); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        bool otherWindowUsable = false;
        bool ownWindowBlocked = false;
        answerModalBox([&](QMessageBox* box) {
            seen = look(box);
            otherWindowUsable = vxtest::menuOpensOnClick(&second);
            ownWindowBlocked = !vxtest::menuOpensOnClick(&first, 200);
            box->reject();
        });
        c.show();
        untilAnswered();
        EXPECT_EQ(seen.parent, &first);
        EXPECT_EQ(seen.modality, Qt::WindowModal);
        EXPECT_TRUE(otherWindowUsable) << "the other window's menus stay usable";
        EXPECT_TRUE(ownWindowBlocked) << "the box's own window waits for it";
    }
}

TEST(GMessageBox, AFailureIsTitledError)
{
    SeenBox seen;
    answerModalBox([&seen](QMessageBox* box) {
        seen = look(box);
        box->reject();
    });
    GMessageBox::showError(QStringLiteral("Loading texture failed"), Error(QStringLiteral("Cannot read image data")));
    untilAnswered();
    EXPECT_EQ(seen.windowTitle, QStringLiteral("Error"));
}

// A desktop where nothing can be started (no FileManager1 service, no launcher for the folder): the box
// says why and shows the folder to copy, over the window that asked.
TEST(GMessageBox, AFileManagerThatCannotStartShowsTheFolderToCopy)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("models & <textures>"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString model = folder + QStringLiteral("/crate.fbx");
    QFile(model).open(QIODevice::WriteOnly);
    int calls = 0;
    DesktopInteraction::setShowItemsCall([&calls](const QDBusMessage&) {
        ++calls;
        return false;
    });
    vxtest::WindowWithMenu window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QGuiApplication::clipboard()->clear();

    // A name that begins or ends with white space is shown quoted, and copied as it is.
    const QString spaced = dir.filePath(QStringLiteral(" out "));
    ASSERT_TRUE(QDir().mkpath(spaced));
    QFile(spaced + QStringLiteral("/a.fbx")).open(QIODevice::WriteOnly);
    const struct
    {
        const char* name;
        QString path;
        QString folder;
        QString shown;
    } cases[] = {{"a file", model, folder, folder},
                 {"a file that is gone", folder + QStringLiteral("/gone.fbx"), folder, folder},
                 {"a folder named with spaces at its ends", spaced + QStringLiteral("/a.fbx"), spaced,
                  QLatin1Char('\'') + spaced + QLatin1Char('\'')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        bool textsSelectable = false;
        answerModalBox([&](QMessageBox* box) {
            seen = look(box);
            textsSelectable = selectable(box, "qt_msgbox_informativelabel");
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("Copy Path"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        EXPECT_FALSE(GMessageBox::showInFileManager(c.path, &window));
        untilAnswered();
        EXPECT_EQ(seen.text, QStringLiteral("No file manager could be opened."));
        // The cause that is known: nothing answered the call, and no opener (xdg-open) started.
        EXPECT_TRUE(seen.informativeText.startsWith(
            QStringLiteral("No file manager answered on the session bus, and xdg-open")))
            << qPrintable(seen.informativeText);
        EXPECT_TRUE(seen.informativeText.endsWith(QStringLiteral(".\n\nOpen this folder in your file manager:\n\n")
                                                  + c.shown + QStringLiteral("\n")))
            << qPrintable(seen.informativeText);
        EXPECT_TRUE(textsSelectable);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.folder);
        EXPECT_EQ(seen.parent, &window);
        EXPECT_EQ(seen.modality, Qt::WindowModal);
    }
    EXPECT_EQ(calls, 3) << "the file manager was asked first";

    // A folder that is gone too has nothing to show, and no box says otherwise.
    EXPECT_FALSE(GMessageBox::showInFileManager(dir.filePath(QStringLiteral("gone/crate.fbx")), &window));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A file manager that answers: nothing else shows.
    DesktopInteraction::setShowItemsCall([](const QDBusMessage&) { return true; });
    EXPECT_TRUE(GMessageBox::showInFileManager(model, &window));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    DesktopInteraction::setShowItemsCall({});
}

// A box runs no loop of its own: the call returns with the box up, and the answer comes once the user
// has closed it, by a button, by Escape or by the window's close, each of the last two as the escape
// button does.
TEST(GMessageBox, TheCallReturnsWithTheBoxUpAndTheAnswerIsTheButtonThatClosedIt)
{
    const std::function<void(QMessageBox*)> yes = [](QMessageBox* box) {
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    };
    const std::function<void(QMessageBox*)> no = [](QMessageBox* box) {
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    };
    const std::function<void(QMessageBox*)> escape = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
    // As the window system closes a window (its title bar's button, Alt+F4).
    const std::function<void(QMessageBox*)> windowClose = [](QMessageBox* box) { box->windowHandle()->close(); };
    const struct
    {
        const char* name;
        GMessageBox::MessageType type;
        std::function<void(QMessageBox*)> close;
        int answer;
    } cases[] = {
        {"Yes", GMessageBox::Question, yes, QMessageBox::Yes},
        {"No", GMessageBox::Question, no, QMessageBox::No},
        {"Escape", GMessageBox::Question, escape, QMessageBox::No},
        {"the window's close", GMessageBox::Question, windowClose, QMessageBox::No},
        {"Escape on a notice", GMessageBox::Information, escape, QMessageBox::Ok},
        {"the window's close on a notice", GMessageBox::Information, windowClose, QMessageBox::Ok},
    };
    vxtest::WindowWithMenu window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::ModalScript script;
        script.then([&c](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            c.close(box);
        });
        QList<int> answers;
        const QPointer<GMessageBox> box = GMessageBox::messagebox(c.type, QStringLiteral("Replace the file?"),
                                                                  QString(), &window,
                                                                  [&answers](int button) { answers << button; });
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(answers.isEmpty()) << "answered before the user did";
        ASSERT_TRUE(script.ranThrough());
        EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isNull(); }, 30000)) << "the box deletes itself";
        EXPECT_EQ(answers, QList<int>{c.answer});
    }
}

// The box is about a widget that goes while the box is up: the answer goes nowhere, and a box whose window
// goes goes with it.
TEST(GMessageBox, TheAnswerAboutAWidgetThatWentGoesNowhere)
{
    auto window = std::make_unique<vxtest::WindowWithMenu>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* card = new QLabel(QStringLiteral("a card"), window.get());
    int answers = 0;
    const auto count = [&answers](int) { ++answers; };

    // The card goes; the box, over the card's window, is still answered by the user.
    const QPointer<GMessageBox> box = GMessageBox::question(QStringLiteral("Remove the card?"), QString(), card, count);
    delete card;
    ASSERT_FALSE(box.isNull());
    vxtest::ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Yes));
    ASSERT_TRUE(script.ranThrough());
    EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isNull(); }, 30000));
    EXPECT_EQ(answers, 0);

    // The window goes with boxes about it and about a widget of it up.
    card = new QLabel(QStringLiteral("a card"), window.get());
    const QPointer<GMessageBox> aboutCard = GMessageBox::warning(QStringLiteral("Card"), QString(), card, count);
    const QPointer<GMessageBox> aboutWindow = GMessageBox::showError(
        QStringLiteral("Window"), Error(QStringLiteral("x")), {}, window.get(), count);
    window.reset();
    EXPECT_TRUE(aboutCard.isNull() && aboutWindow.isNull());
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(GMessageBox, UnknownTypeLeavesIconAndButtonsUnset)
{
    GMessageBox box(static_cast<GMessageBox::MessageType>(7));
    EXPECT_TRUE(box.iconPixmap().isNull());
    EXPECT_EQ(box.standardButtons(), QMessageBox::NoButton);
    box.setButtons(QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Cancel);
}

} // namespace

#include "GMessageBoxTest.moc"
