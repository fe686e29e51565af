/*
 * Drives a spinner and a zoom control as a user would, with real widgets, simulated clicks and
 * keys, and signal spies. The spinner tests watch its frame number and its painted pixels. The
 * zoom tests reach one zoom value by buttons, typed percentages, the slider, continuous zooming
 * and shortcuts, and check the value, the text shown and the signals sent. ZoomWindow supplies the
 * visible, active window these inputs need.
 */
#include "qel_tools/widgets/numbers/GIntEdit.h"
#include "qel_tools/widgets/numbers/GSpinner.h"
#include "qel_tools/widgets/numbers/ZoomWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace vx;

namespace {

TEST(GSpinner, FramesAdvanceOnTheTimerAndStopClears)
{
    QWidget window;
    auto* spinner = new GSpinner(&window);
    window.show();
    EXPECT_EQ(spinner->size(), QSize(18, 18));
    EXPECT_EQ(spinner->frameCount(), 18);
    // -1 is the frame of a spinner that is not running; stop has to bring it back.
    EXPECT_EQ(spinner->frame(), -1);

    spinner->start();
    EXPECT_TRUE(spinner->isRunning());
    // Frames advance on a timer, so the event loop must run; QTRY_VERIFY runs it until the
    // condition holds or its time is up.
    QTRY_VERIFY(spinner->frame() >= 3);
    const int phase = spinner->frame();
    // Starting a running spinner must not set it back to its first frame.
    spinner->start();
    EXPECT_GE(spinner->frame(), phase);

    spinner->stop();
    EXPECT_FALSE(spinner->isRunning());
    EXPECT_EQ(spinner->frame(), -1);
    const QImage cleared = spinner->grab().toImage();
    const QColor background = window.palette().color(QPalette::Window);
    // The pixel at the middle of the top edge must show the window's background again, so stopping
    // has to repaint and not merely halt the timer.
    EXPECT_EQ(cleared.pixelColor(cleared.width() / 2, 1), background);
}

TEST(GSpinner, ImagesTurn)
{
    GSpinner spinner(nullptr);
    spinner.resize(18, 18);
    spinner.start();
    // No event loop runs between the two grabs, so no timer tick can account for the difference:
    // painting again must itself give another image.
    const QImage first = spinner.grab().toImage();
    const QImage second = spinner.grab().toImage();
    EXPECT_NE(first, second);
}

// A window holding one ZoomWidget. The window is the widget's parent and deletes it, so zoom is a
// plain pointer.
struct ZoomWindow
{
    explicit ZoomWindow(bool extended)
        : zoom(new ZoomWidget(&window, extended))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(zoom);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QPushButton* button(const char* name) const { return zoom->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString shown() const { return zoom->edit()->lineEdit()->text(); }

    // Must stay declared before zoom: members are built in this order, and zoom's initializer
    // passes &window as its parent.
    QWidget window;
    ZoomWidget* zoom;
};

TEST(ZoomWidget, ButtonsStepThroughTheLevels)
{
    ZoomWindow w(false);
    QSignalSpy scale(w.zoom, &ZoomWidget::zoomScaleChanged);
    EXPECT_EQ(w.zoom->zoomSteps().size(), 17);
    EXPECT_EQ(w.shown(), QStringLiteral("100 %"));

    QTest::mouseClick(w.button("zoomIn"), Qt::LeftButton);
    EXPECT_EQ(w.zoom->zoom(), 1.5);
    EXPECT_EQ(w.shown(), QStringLiteral("150 %"));
    QTest::mouseClick(w.button("zoomOut"), Qt::LeftButton);
    QTest::mouseClick(w.button("zoomOut"), Qt::LeftButton);
    EXPECT_EQ(w.zoom->zoom(), 0.75);

    // The two ends differ: zooming in at 10.0 sends no signal, while zooming out at 0.1 sends 0.1
    // once more. setZoom itself sends none, so the single signal counted comes from the click.
    w.zoom->setZoom(10.0);
    scale.clear();
    QTest::mouseClick(w.button("zoomIn"), Qt::LeftButton);
    EXPECT_EQ(scale.count(), 0);
    w.zoom->setZoom(0.1);
    QTest::mouseClick(w.button("zoomOut"), Qt::LeftButton);
    ASSERT_EQ(scale.count(), 1);
    EXPECT_EQ(scale.at(0).at(0).toDouble(), 0.1);

    QTest::mouseClick(w.button("zoom100"), Qt::LeftButton);
    EXPECT_EQ(w.zoom->zoom(), 1.0);
    QSignalSpy fit(w.zoom, &ZoomWidget::fitInView);
    // The fit button only asks for a fit through its signal; the zoom stays at 1.0 until a
    // listener sets another.
    QTest::mouseClick(w.button("zoomFit"), Qt::LeftButton);
    EXPECT_EQ(fit.count(), 1);
    EXPECT_EQ(w.zoom->zoom(), 1.0);

    scale.clear();
    w.zoom->setZoom(2.5);
    EXPECT_EQ(w.shown(), QStringLiteral("250 %"));
    EXPECT_EQ(scale.count(), 0);
    EXPECT_EQ(ZoomWidget(nullptr, true).zoomSteps().size(), 23);
}

TEST(ZoomWidget, TypedPercentagesAndSteps)
{
    ZoomWindow w(false);
    QSignalSpy scale(w.zoom, &ZoomWidget::zoomScaleChanged);
    QLineEdit* line = w.zoom->edit()->lineEdit();
    line->setFocus();
    // Selecting everything lets the typed digits replace the old text together with its percent
    // sign.
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("37"));
    EXPECT_EQ(scale.last().at(0).toDouble(), 0.37);
    EXPECT_EQ(w.zoom->zoom(), 0.37);
    // 0.37 is not one of the steps, so the buttons go to the neighbouring ones: 0.5 above and,
    // after typing 37 again, 0.33 below.
    QTest::mouseClick(w.button("zoomIn"), Qt::LeftButton);
    EXPECT_EQ(w.zoom->zoom(), 0.5);

    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("37"));
    QTest::mouseClick(w.button("zoomOut"), Qt::LeftButton);
    EXPECT_EQ(w.zoom->zoom(), 0.33);
}

TEST(ZoomWidget, ContinuousZoomIsFinerAtAndBelowOneHundredPercent)
{
    ZoomWindow w(false);
    // The same delta of 120 adds 0.1 at 1.0 but 1.2 at 1.1, because the step size is chosen by the
    // zoom before the move.
    w.zoom->mouseZoom(120);
    EXPECT_DOUBLE_EQ(w.zoom->zoom(), 1.1);
    w.zoom->mouseZoom(120);
    EXPECT_DOUBLE_EQ(w.zoom->zoom(), 2.3);
    // A full coarse step down from 1.05 would end below zero. Crossing 100 % stops just under it
    // at 0.99999 instead, from where the fine steps apply; the text drops the fraction and reads
    // 99 %.
    w.zoom->setZoom(1.05);
    w.zoom->mouseZoom(-120);
    EXPECT_DOUBLE_EQ(w.zoom->zoom(), 0.99999);
    EXPECT_EQ(w.shown(), QStringLiteral("99 %"));
    // The results are held to the limits: 0.15 - 0.1 becomes 0.1, and 9.5 + 1.2 becomes 10.0.
    w.zoom->setZoom(0.15);
    w.zoom->mouseZoom(-120);
    EXPECT_DOUBLE_EQ(w.zoom->zoom(), 0.1);
    w.zoom->setZoom(9.5);
    w.zoom->mouseZoom(120);
    EXPECT_DOUBLE_EQ(w.zoom->zoom(), 10.0);
}

TEST(ZoomWidget, ZoomingEndsAutoFit)
{
    ZoomWindow w(false);
    QList<QString> events;
    QObject::connect(w.zoom, &ZoomWidget::autoFitChanged,
                     [&events](bool on) { events << QStringLiteral("fit %1").arg(on); });
    QObject::connect(w.zoom, &ZoomWidget::zoomScaleChanged, [&events](double) { events << QStringLiteral("scale"); });
    w.zoom->setAutoFit(true);
    EXPECT_TRUE(w.zoom->isAutoFit());
    QTest::mouseClick(w.button("zoomIn"), Qt::LeftButton);
    // The order matters: auto fit is reported off before the new scale is sent, so a listener
    // handling the scale already knows that fitting has ended.
    EXPECT_EQ(events, (QList<QString>{QStringLiteral("fit 1"), QStringLiteral("fit 0"), QStringLiteral("scale")}));

    w.zoom->setAutoFit(true);
    // A delta as small as 10 leaves auto fit on; moving the slider to position 0, the 10 % end,
    // turns it off.
    w.zoom->mouseZoom(10);
    EXPECT_TRUE(w.zoom->isAutoFit());
    w.zoom->edit()->slider()->setValue(0);
    EXPECT_FALSE(w.zoom->isAutoFit());
    EXPECT_EQ(w.zoom->zoom(), 0.1);

    QCheckBox* box = w.zoom->findChild<QCheckBox*>(QStringLiteral("autoFit"));
    w.zoom->showAutoFitCheckbox(false);
    EXPECT_FALSE(box->isVisible());
}

TEST(ZoomWidget, ShortcutsActOnlyInWidgetsThatReceivedThem)
{
    ZoomWindow w(false);
    auto* view = new QWidget(&w.window);
    view->setFocusPolicy(Qt::StrongFocus);
    w.window.layout()->addWidget(view);
    // A child created after its window was shown starts hidden, and it must be visible to take the
    // focus for the key clicks.
    view->show();
    view->setFocus();
    QSignalSpy fit(w.zoom, &ZoomWidget::fitInView);

    // The view has not been given the shortcuts yet, so the key must leave the zoom alone although
    // both widgets share a window.
    QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(w.zoom->zoom(), 1.0);

    w.zoom->addShortCutsToWidget(view);
    QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(w.zoom->zoom(), 1.5);
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(w.zoom->zoom(), 2.0);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(w.zoom->zoom(), 1.5);
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(w.zoom->zoom(), 1.0);
    QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(fit.count(), 1);

    // The tool tip names the keys the actions carry, in Linux spelling.
    const QString tip = w.zoom->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("<td>Ctrl 0</td><td>&nbsp;&nbsp;1:1</td>")));
    EXPECT_TRUE(tip.contains(QStringLiteral("<td>Ctrl 1</td><td>&nbsp;&nbsp;fit</td>")));
    EXPECT_EQ(w.button("zoomIn")->toolTip(), tip);
}

} // namespace
