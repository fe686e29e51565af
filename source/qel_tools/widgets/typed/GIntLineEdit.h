#pragma once

#include "qel_tools/widgets/typed/GNumberLineEdit.h"

namespace vx {

// A line edit for a signed 32-bit integer.
class GIntLineEdit : public GNumberLineEdit<int>
{
    Q_OBJECT

public:
    using GNumberLineEdit::GNumberLineEdit;

signals:
    void intValueChanged(int value);

public slots:
    void slotChanged(const QString& text) override
    {
        GNumberLineEdit::slotChanged(text);
        emit intValueChanged(value());
    }
};

} // namespace vx
