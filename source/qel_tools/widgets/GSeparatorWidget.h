#pragma once

#include <QWidget>

namespace vx {

// A two-pixel line that fades out towards both ends: a dark row over a light one.
class GSeparatorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GSeparatorWidget(QWidget* parent);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vx
