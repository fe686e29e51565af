#pragma once

#include <QObject>

namespace vx {

// Shows the watched widget's tool tip as soon as the mouse enters it, without the usual delay.
class ToolTipOnEnter : public QObject
{
    Q_OBJECT

public:
    explicit ToolTipOnEnter(QObject* watched);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vx
