#pragma once

#include <QDoubleSpinBox>

namespace vx {

// A decimal spin box that always writes a point and two decimals, and grows with the number it shows.
class GDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit GDoubleSpinBox(QWidget* parent);

    QSize getMinimumSize(QString text) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setValue(double value);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace vx
