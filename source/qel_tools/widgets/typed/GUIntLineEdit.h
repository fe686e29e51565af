#pragma once

#include "qel_tools/widgets/typed/GNumberLineEdit.h"

namespace vx {

// A line edit for an unsigned 32-bit integer.
class GUIntLineEdit : public GNumberLineEdit<unsigned int>
{
    Q_OBJECT

public:
    using GNumberLineEdit::GNumberLineEdit;

signals:
    void uintValueChanged(unsigned int value);

public slots:
    void slotChanged(const QString& text) override
    {
        GNumberLineEdit::slotChanged(text);
        emit uintValueChanged(value());
    }
};

} // namespace vx
