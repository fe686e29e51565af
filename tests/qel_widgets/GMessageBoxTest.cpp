#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/widgets/GIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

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

struct SeenBox
{
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QSize iconPixels;
    QWidget* parent = nullptr;
    QString windowTitle;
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
        const int result = GMessageBox::messagebox(c.type, QStringLiteral("Failed to pack textures"),
                                                   QStringLiteral("The atlas is too small."));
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
    EXPECT_EQ(GMessageBox::question(QStringLiteral("Replace the file?"), QString()), QMessageBox::Yes);
    EXPECT_EQ(seen.parent, &window);
    EXPECT_EQ(seen.informativeText, QStringLiteral("\n"));
}

// Whether the user can select the label's text (and so copy it).
bool selectable(QMessageBox* box, const char* labelName)
{
    auto* label = box->findChild<QLabel*>(QString::fromLatin1(labelName));
    return label && label->isVisible() && (label->textInteractionFlags() & Qt::TextSelectableByMouse);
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
        EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
        EXPECT_EQ(seen.informativeText, c.informative);
        EXPECT_EQ(seen.buttons, QMessageBox::Ok);
        EXPECT_TRUE(textsSelectable);
        EXPECT_TRUE(plain) << "a cause is shown as it is, never as markup";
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
    EXPECT_TRUE(seen.informativeText.contains(QStringLiteral("\n/usr/share/doc/licence.html")))
        << seen.informativeText.toStdString();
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
