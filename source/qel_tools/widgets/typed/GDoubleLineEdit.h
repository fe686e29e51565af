#pragma once

#include "qel_tools/widgets/typed/GNumberLineEdit.h"

namespace vx {

// A line edit for a floating-point number written with a point and no exponent.
class GDoubleLineEdit : public GNumberLineEdit<double>
{
    Q_OBJECT

public:
    using GNumberLineEdit::GNumberLineEdit;

signals:
    void doubleValueChanged(double value);

public slots:
    void slotChanged(const QString& text) override
    {
        GNumberLineEdit::slotChanged(text);
        emit doubleValueChanged(value());
    }
};

} // namespace vx
