#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QWidget>

namespace vx {

// Paints one icon scaled over its whole area.
class GIconWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GIconWidget(QWidget* parent);

    void setIcon(const GIcon& icon);
    const GIcon& icon() const { return mIcon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GIcon mIcon;
};

} // namespace vx
