#pragma once

#include <QToolButton>

// A flat, transparent tool button that shows only its icon and never takes the keyboard focus.
class GImageButton : public QToolButton
{
public:
    GImageButton(const QIcon& icon, QWidget* parent);
};
