#pragma once

#include <QGraphicsView>
#include <QPinchGesture>

namespace vx {

class EditorScene;
class ZoomWidget;

// The editors' graphics view: a zoom factor a zoom control can drive, optional auto fit, a vertical
// flip, pan/select/edit modes, temporary panning with Space or the middle button, Alt-wheel and pinch zoom.
class EditorGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    enum InteractionMode
    {
        Pan = 0,
        Select = 1,
        Edit = 2
    };

    EditorGraphicsView(QWidget* parent, bool autoFitAvailable);

    double currentZoomValue() const { return mZoom; }
    bool autoFitActive() const { return mAutoFitAvailable && mAutoFit; }
    bool isFlipped() const { return mFlipped; }
    InteractionMode interactionMode() const { return mMode; }
    EditorScene* editorScene() const { return mScene; }

    void connectToZoomWidget(ZoomWidget* zoom);
    void disconnectFromZoomWidget(ZoomWidget* zoom);
    void setFlipped(bool flipped);
    void updateViewTransform();
    // What a pinch gesture does to the zoom, kept apart from the event so it can be driven directly.
    void applyPinch(QPinchGesture::ChangeFlags flags, qreal scaleFactor, bool finished);

signals:
    void mouseZoom(int delta);
    void zoomChanged(double zoom);

public slots:
    void zoomTo(double value);
    virtual void fitInView();
    void setAutoFit(bool autoFit);
    void setScene(vx::EditorScene* scene);
    void setInteractionMode(EditorGraphicsView::InteractionMode mode);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EditorScene* mScene = nullptr;
    double mLastPinchScale = 1.0;
    double mZoom = 1.0;
    bool mFlipped = false;
    bool mAutoFitAvailable;
    bool mAutoFit = false;
    InteractionMode mMode = Select;
    InteractionMode mRememberedMode = Select;
};

} // namespace vx
