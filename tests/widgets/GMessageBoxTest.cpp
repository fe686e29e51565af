/*
 * Opens message boxes through the static calls of GMessageBox and checks what a user would see and
 * what the call returns. Such a call blocks until the box is answered, so each test first arms a
 * timer with answerModalBox, then makes the call. The timer fires inside the box's own event loop,
 * where the test's callback copies the box's state with look and presses a key or button. The
 * expectations run on that copy after the call has returned.
 */
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Waits for the modal box to open, lets the check look at it, then answers it as the user would.
void answerModalBox(std::function<void(QMessageBox*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the answer, so that a later tick can't answer a second box. deleteLater
        // is needed because this lambda belongs to the timer and is still running.
        timer->stop();
        timer->deleteLater();
        answer(box);
    });
    timer->start();
}

// Holds values rather than the box, which need not outlive the call that showed it.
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
    // Turns the default button's pointer into its enum value, NoButton if it is no standard
    // button.
    seen.defaultButton = box->standardButton(box->defaultButton());
    seen.iconPixels = box->iconPixmap().size();
    seen.parent = box->parentWidget();
    seen.windowTitle = box->windowTitle();
    return seen;
}

TEST(GMessageBox, EachTypeShowsItsTextsIconAndButtons)
{
    const qreal ratio = qApp->devicePixelRatio();
    // A pixmap's size counts device pixels: at a ratio of 1.5, a 48-pixel icon measures 72 by 72.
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
        // Capturing seen by reference works because messagebox returns only after this callback
        // has answered the box.
        answerModalBox([&seen](QMessageBox* box) {
            seen = look(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        const int result = GMessageBox::messagebox(c.type, QStringLiteral("Failed to pack textures"),
                                                   QStringLiteral("The atlas is too small."));
        EXPECT_EQ(result, c.defaultButton) << "Return takes the default button";
        EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
        // The box adds a line break to the informative text, even to an empty one, as the question
        // test below shows.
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
    // The box is expected to take the active window as its parent, so activation must be complete
    // before it opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    SeenBox seen;
    answerModalBox([&seen](QMessageBox* box) {
        seen = look(box);
        // Yes is not the default, so the result must come from the click.
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(GMessageBox::question(QStringLiteral("Replace the file?"), QString()), QMessageBox::Yes);
    EXPECT_EQ(seen.parent, &window);
    EXPECT_EQ(seen.informativeText, QStringLiteral("\n"));
}

TEST(GMessageBox, UnknownTypeLeavesIconAndButtonsUnset)
{
    // This box is never shown, so no timer is armed.
    GMessageBox box(static_cast<GMessageBox::MessageType>(7));
    EXPECT_TRUE(box.iconPixmap().isNull());
    EXPECT_EQ(box.standardButtons(), QMessageBox::NoButton);
    box.setButtons(QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
    EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Cancel);
}

} // namespace
