#pragma once

#include <QToolButton>

namespace vx {

// A flat, transparent tool button that shows only its icon and never takes the keyboard focus.
class GImageButton : public QToolButton
{
public:
    GImageButton(const QIcon& icon, QWidget* parent);
};

} // namespace vx
