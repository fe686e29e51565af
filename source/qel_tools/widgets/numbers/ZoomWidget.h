#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QCheckBox;
class QPushButton;

namespace vx {

class GIntEdit;

// The zoom control of a zoomable view: a percentage edit with slider, step buttons, 1:1, fit, an
// auto-fit box and the keyboard actions. It keeps the zoom factor (1.0 is 100 %) and reports changes;
// the view feeds its own zoom back through setZoom and mouseZoom.
class ZoomWidget : public QWidget
{
    Q_OBJECT

public:
    ZoomWidget(QWidget* parent, bool extendedRange);

    double zoom() const { return mZoom; }
    const QList<double>& zoomSteps() const { return mZoomSteps; }
    GIntEdit* edit() const { return mEdit; }
    bool isAutoFit() const;
    void disableAutoFit();
    void showAutoFitCheckbox(bool show);
    // The shortcuts act only in windows whose widgets received the actions this way.
    void addShortCutsToWidget(QWidget* widget);
    void setToolTips(const QString& tip);
    void createShortCuts(QWidget* widget);

signals:
    void zoomScaleChanged(double zoomValue);
    void autoFitChanged(bool enabled);
    void fitInView();

public slots:
    // For the view reporting its own zoom: emits nothing.
    void setZoom(double zoomValue);
    void setAutoFit(bool enabled);
    void mouseZoom(int delta);
    void zoomIn();
    void zoomOut();
    void zoom100();
    void zoomFit();

private slots:
    void sliderValueChanged(int value);

private:
    void applyStep(double step);

    QList<double> mZoomSteps;
    double mZoom = 1.0;
    GIntEdit* mEdit;
    QCheckBox* mAutoFit;
    QList<QAction*> mActions;
};

} // namespace vx
