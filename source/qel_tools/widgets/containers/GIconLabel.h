#pragma once

#include <QLabel>

namespace vx {

class GIcon;

// A label showing a kit icon at the screen's pixel ratio.
class GIconLabel : public QLabel
{
public:
    explicit GIconLabel(QWidget* parent = nullptr);
    GIconLabel(const GIcon& icon, const QSize& size, QWidget* parent = nullptr);

    void setIcon(const GIcon& icon, const QSize& size);
};

} // namespace vx
