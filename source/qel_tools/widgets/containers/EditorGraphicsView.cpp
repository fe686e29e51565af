/*
 * Displays a scene at a zoom factor and switches between panning, selecting and editing. mZoom is
 * the factor behind the view's transform: zoomTo(), fitInView() and applyPinch() each update both
 * and then emit zoomChanged, which a connected zoom control and the scene listen to. Alt-wheel
 * changes nothing here; it goes out as mouseZoom, and the control answers through zoomTo(). Space
 * and the middle button switch to Pan for a while and share mRememberedMode as the mode to return
 * to.
 */
#include "qel_tools/widgets/containers/EditorGraphicsView.h"

#include "qel_tools/widgets/containers/EditorScene.h"
#include "qel_tools/widgets/numbers/ZoomWidget.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace vx {

EditorGraphicsView::EditorGraphicsView(QWidget* parent, bool autoFitAvailable)
    : QGraphicsView(parent)
    , mAutoFitAvailable(autoFitAvailable)
{
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // Matches the initial value of mMode, Select, which is set without a call to
    // setInteractionMode().
    setDragMode(QGraphicsView::RubberBandDrag);
    grabGesture(Qt::PinchGesture);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
}

// The signals run both ways: a change in the control calls zoomTo(), whose zoomChanged goes back
// to setZoom(). zoomTo() emits even for an equal value, so the round trip ends only where
// setZoom() does not announce the value again. The last three calls bring the control to the
// view's present state.
void EditorGraphicsView::connectToZoomWidget(ZoomWidget* zoom)
{
    connect(zoom, &ZoomWidget::zoomScaleChanged, this, &EditorGraphicsView::zoomTo);
    connect(zoom, &ZoomWidget::fitInView, this, &EditorGraphicsView::fitInView);
    connect(zoom, &ZoomWidget::autoFitChanged, this, &EditorGraphicsView::setAutoFit);
    connect(this, &EditorGraphicsView::zoomChanged, zoom, &ZoomWidget::setZoom);
    connect(this, &EditorGraphicsView::mouseZoom, zoom, &ZoomWidget::mouseZoom);
    zoom->setZoom(mZoom);
    zoom->showAutoFitCheckbox(mAutoFitAvailable);
    zoom->setAutoFit(mAutoFit);
}

void EditorGraphicsView::disconnectFromZoomWidget(ZoomWidget* zoom)
{
    // Null for signal and slot removes every connection from one object to the other, also those
    // made outside connectToZoomWidget().
    disconnect(zoom, nullptr, this, nullptr);
    disconnect(this, nullptr, zoom, nullptr);
}

void EditorGraphicsView::setFlipped(bool flipped)
{
    mFlipped = flipped;
    updateViewTransform();
}

void EditorGraphicsView::updateViewTransform()
{
    // Replaces the whole transform instead of multiplying onto it, so repeated calls do not add
    // up. At zoom 2 a flipped view scales by 2 across and by -2 down.
    setTransform(QTransform::fromScale(mZoom, mFlipped ? -mZoom : mZoom));
}

void EditorGraphicsView::zoomTo(double value)
{
    mZoom = value;
    mLastPinchScale = 1.0;
    // The centre is taken in scene coordinates before the scale changes and put back after it, so
    // the same scene point stays in the middle.
    const QPointF centre = mapToScene(viewport()->rect().center());
    updateViewTransform();
    centerOn(centre);
    emit zoomChanged(mZoom);
}

void EditorGraphicsView::fitInView()
{
    if (!scene())
        return;
    QGraphicsView::fitInView(sceneRect(), Qt::KeepAspectRatio);
    // The base class scaled the view without knowing mZoom, so the factor is read back. The
    // horizontal scale is used because the vertical one is negative in a flipped view.
    mZoom = transform().m11();
    emit zoomChanged(mZoom);
}

void EditorGraphicsView::setAutoFit(bool autoFit)
{
    mAutoFit = autoFit;
    if (autoFit)
        fitInView();
}

void EditorGraphicsView::setScene(EditorScene* scene)
{
    mScene = scene;
    QGraphicsView::setScene(scene);
    if (scene) {
        // Connected before the fit below, so the scene hears the zoom that the fit sets. The scene
        // is also the connection's context, which ends the connection when the scene is destroyed.
        connect(this, &EditorGraphicsView::zoomChanged, scene,
                [scene](double zoom) { scene->scaleFactorChanged(float(zoom)); });
        if (autoFitActive())
            fitInView();
    }
}

void EditorGraphicsView::setInteractionMode(InteractionMode mode)
{
    mMode = mode;
    switch (mode) {
    case Pan:
        setDragMode(QGraphicsView::ScrollHandDrag);
        // Items get no mouse input while panning, so a drag that starts on one scrolls the view
        // instead of moving it.
        setInteractive(false);
        break;
    case Select:
        setDragMode(QGraphicsView::RubberBandDrag);
        setInteractive(true);
        break;
    case Edit:
        setDragMode(QGraphicsView::NoDrag);
        setInteractive(true);
        break;
    }
}

// The factor is taken as relative to the start of the gesture, so the previous one is divided out
// first. From zoom 2, factors 1.5 and 1.8 give 3 and then 3 / 1.5 * 1.8 = 3.6, which is 2 * 1.8.
void EditorGraphicsView::applyPinch(QPinchGesture::ChangeFlags flags, qreal scaleFactor, bool finished)
{
    if (flags.testFlag(QPinchGesture::ScaleFactorChanged)) {
        mZoom = mZoom / mLastPinchScale * scaleFactor;
        mLastPinchScale = scaleFactor;
    }
    if (finished)
        mLastPinchScale = 1.0;
    // The limit applies to the zoom but not to mLastPinchScale. Zoom 8 at factor 1.5 stops at 10,
    // and going back to 1.2 gives 10 / 1.5 * 1.2 = 8, so the view shrinks as soon as the fingers
    // turn back.
    mZoom = qBound(0.1, mZoom, 10.0);
    updateViewTransform();
    emit zoomChanged(mZoom);
}

bool EditorGraphicsView::event(QEvent* event)
{
    if (event->type() != QEvent::Gesture)
        return QGraphicsView::event(event);
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture)))
        applyPinch(pinch->changeFlags(), pinch->scaleFactor(), pinch->state() == Qt::GestureFinished);
    return true;
}

void EditorGraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton || mMode == Pan) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    mRememberedMode = mMode;
    // The mode changes before the press is handed on, because the base class starts a hand drag
    // only if that drag mode is already set.
    setInteractionMode(Pan);
    // The hand drag only follows the left button, so the middle press is handed on as one.
    QMouseEvent left(event->type(), event->position().toPoint(), event->globalPosition(), Qt::LeftButton,
                     Qt::LeftButton, event->modifiers(), QPointingDevice::primaryPointingDevice());
    QGraphicsView::mousePressEvent(&left);
}

void EditorGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    QMouseEvent left(event->type(), event->position().toPoint(), event->globalPosition(), Qt::LeftButton, Qt::NoButton,
                     event->modifiers(), QPointingDevice::primaryPointingDevice());
    QGraphicsView::mouseReleaseEvent(&left);
    // Restored last, so the base class sees the release while the hand drag is still its mode.
    setInteractionMode(mRememberedMode);
}

void EditorGraphicsView::wheelEvent(QWheelEvent* event)
{
    // An exact comparison: Alt together with another modifier scrolls as usual.
    if (event->modifiers() == Qt::AltModifier) {
        emit mouseZoom(event->angleDelta().y());
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void EditorGraphicsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // A held mouse button blocks the switch, so a drag under way keeps its mode. Pan itself is not
    // remembered here, which keeps the earlier mode as the one to return to.
    if (mMode != Pan && QGuiApplication::mouseButtons() == Qt::NoButton) {
        mRememberedMode = mMode;
        setInteractionMode(Pan);
    }
}

void EditorGraphicsView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QGraphicsView::keyReleaseEvent(event);
        return;
    }
    setInteractionMode(mRememberedMode);
}

void EditorGraphicsView::enterEvent(QEnterEvent* event)
{
    QGraphicsView::enterEvent(event);
    if (mScene)
        mScene->enter();
}

void EditorGraphicsView::leaveEvent(QEvent* event)
{
    QGraphicsView::leaveEvent(event);
    if (mScene)
        mScene->leave();
}

void EditorGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // The scene learns the new size before the fit, so a scene rectangle it changes in response is
    // the one fitted.
    if (mScene)
        mScene->setEditorSize(event->size());
    if (autoFitActive())
        fitInView();
}

} // namespace vx
