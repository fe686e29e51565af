#pragma once

#include <QPointF>
#include <QWidget>

namespace vx {

class GDoubleSpinBox;

// Edits a point as two decimal spin boxes and reports it whenever either coordinate changes.
class GPointEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GPointEditWidget(QWidget* parent = nullptr);

    QPointF pointF() const;
    GDoubleSpinBox* xSpinBox() const { return mX; }
    GDoubleSpinBox* ySpinBox() const { return mY; }

signals:
    void pointChanged(const QPointF& point);

public slots:
    // x first, then y: a change of both coordinates is reported twice.
    void setPointF(QPointF point);
    void coordinateChanged();

private:
    GDoubleSpinBox* mY;
    GDoubleSpinBox* mX;
};

} // namespace vx
