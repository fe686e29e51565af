#pragma once

#include "qel_tools/widgets/typed/EmptyableSpinBox.h"

#include <QDoubleSpinBox>

namespace vx {

// A decimal spin box whose field may stand empty; it reports the text the user leaves in it.
class DoubleSpinBox : public EmptyableSpinBox<QDoubleSpinBox>
{
    Q_OBJECT

public:
    using EmptyableSpinBox::EmptyableSpinBox;

signals:
    // Only changes made by a key or mouse press, and never the empty text.
    void textEdited(const QString& text);

protected:
    void textEditedByUser(const QString& text) override { emit textEdited(text); }
};

} // namespace vx
