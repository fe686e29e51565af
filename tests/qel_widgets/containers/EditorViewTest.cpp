/*
 * Checks how EditorGraphicsView turns pinches, keys, mouse buttons, the wheel and resizing into a
 * zoom value and an interaction mode. Input is either sent as Qt events or passed straight to
 * applyPinch and zoomTo. The results are read from the view, its signals, the attached scene and a
 * connected ZoomWidget.
 */
#include "qel_tools/widgets/containers/EditorGraphicsView.h"
#include "qel_tools/widgets/containers/EditorScene.h"
#include "qel_tools/widgets/numbers/ZoomWidget.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace vx;

namespace {

// Keeps the last values the view hands to its scene. The invalid size and the factor 0 it starts
// with stand for no call yet.
class RecordingScene : public EditorScene
{
public:
    void setEditorSize(const QSize& size) override { editorSize = size; }
    void scaleFactorChanged(float factor) override { lastFactor = factor; }

    QSize editorSize;
    float lastFactor = 0;
};

} // namespace

TEST(EditorViewTest, PinchZoomIsClampedButZoomToIsNot)
{
    EditorGraphicsView view(nullptr, false);
    RecordingScene scene;
    view.setScene(&scene);
    view.setFlipped(true);
    QSignalSpy zoomed(&view, &EditorGraphicsView::zoomChanged);

    view.applyPinch(QPinchGesture::ScaleFactorChanged, 4.0, false);
    EXPECT_DOUBLE_EQ(view.currentZoomValue(), 4.0);
    // The pinch factor is cumulative over one gesture: 16 after 4 means 16 in all, past the limit.
    view.applyPinch(QPinchGesture::ScaleFactorChanged, 16.0, false);
    // A pinch stops at the upper limit of 10, although the gesture asked for 16.
    EXPECT_DOUBLE_EQ(view.currentZoomValue(), 10.0);
    // The last argument ends the gesture, so the next factor counts from a new base. No base
    // within the limit of 10 can give more than 0.01 with 0.001, which is why the zoom lands on
    // the lower limit of 0.1.
    view.applyPinch(QPinchGesture::ChangeFlags(), 1.0, true);
    view.applyPinch(QPinchGesture::ScaleFactorChanged, 0.001, false);
    EXPECT_DOUBLE_EQ(view.currentZoomValue(), 0.1);
    // Flipping negates the vertical scale only; the zoom value and the factor given to the scene
    // stay positive.
    EXPECT_EQ(view.transform(), QTransform::fromScale(0.1, -0.1));
    EXPECT_FLOAT_EQ(scene.lastFactor, 0.1f);

    view.zoomTo(20.0);
    EXPECT_DOUBLE_EQ(view.currentZoomValue(), 20.0);
    EXPECT_EQ(view.transform(), QTransform::fromScale(20.0, -20.0));
    // The count matches the calls made since the spy was set up: four to applyPinch, the closing
    // one included, and one to zoomTo.
    EXPECT_EQ(zoomed.count(), 5);
    EXPECT_DOUBLE_EQ(zoomed.last().first().toDouble(), 20.0);
}

TEST(EditorViewTest, SpacePansWhileHeldAndRestoresTheMode)
{
    EditorGraphicsView view(nullptr, false);
    view.show();
    view.setInteractionMode(EditorGraphicsView::Edit);
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);

    QTest::keyPress(&view, Qt::Key_Space);
    EXPECT_EQ(view.interactionMode(), EditorGraphicsView::Pan);
    EXPECT_EQ(view.dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_FALSE(view.isInteractive());
    // Auto-repeated presses change nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    // If a repeat were taken for a new press, Pan could be stored as the mode to go back to, and
    // the release would leave the view panning.
    QApplication::sendEvent(&view, &repeat);
    QTest::keyRelease(&view, Qt::Key_Space);
    EXPECT_EQ(view.interactionMode(), EditorGraphicsView::Edit);
    EXPECT_TRUE(view.isInteractive());

    // The middle button pans the same way.
    QTest::mousePress(view.viewport(), Qt::MiddleButton);
    EXPECT_EQ(view.interactionMode(), EditorGraphicsView::Pan);
    QTest::mouseRelease(view.viewport(), Qt::MiddleButton);
    EXPECT_EQ(view.interactionMode(), EditorGraphicsView::Edit);
}

TEST(EditorViewTest, AltWheelZoomsThroughTheZoomControl)
{
    EditorGraphicsView view(nullptr, true);
    ZoomWidget zoom(nullptr, false);
    view.connectToZoomWidget(&zoom);
    view.resize(300, 200);
    view.show();
    QSignalSpy mouseZoom(&view, &EditorGraphicsView::mouseZoom);

    const QPointF at(50, 50);
    QWheelEvent alt(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::AltModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &alt);
    // The view does not zoom by itself here: it reports the wheel delta, the control works out the
    // new zoom, and the connection brings that back to the view.
    ASSERT_EQ(mouseZoom.count(), 1);
    EXPECT_EQ(mouseZoom.first().first().toInt(), 120);
    EXPECT_TRUE(alt.isAccepted());
    // The control answered with a new zoom that the view now shows.
    EXPECT_GT(view.currentZoomValue(), 1.0);
    EXPECT_DOUBLE_EQ(zoom.zoom(), view.currentZoomValue());

    QWheelEvent plain(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &plain);
    EXPECT_EQ(mouseZoom.count(), 1);
}

TEST(EditorViewTest, AutoFitFitsOnSceneAndResize)
{
    EditorGraphicsView view(nullptr, true);
    RecordingScene scene;
    scene.setSceneRect(0, 0, 1000, 1000);
    view.resize(300, 300);
    view.show();
    // Auto fit is switched on before there is a scene, so it is setScene that has to do the
    // fitting. 1000 units in at most 300 pixels give a zoom of 0.3 or less.
    view.setAutoFit(true);
    view.setScene(&scene);
    EXPECT_TRUE(view.autoFitActive());
    EXPECT_LT(view.currentZoomValue(), 0.35);
    const double before = view.currentZoomValue();
    view.resize(600, 600);
    // The resize may arrive through the event loop, so the check is retried until the scene has
    // heard of the new viewport size.
    QTRY_COMPARE(scene.editorSize, view.viewport()->size());
    EXPECT_GT(view.currentZoomValue(), before);
}
