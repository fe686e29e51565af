#pragma once

#include "qel_tools/widgets/typed/EmptyableSpinBox.h"

#include <QSpinBox>

namespace vx {

// An integer spin box whose field may stand empty; it reports the text the user leaves in it.
class SpinBox : public EmptyableSpinBox<QSpinBox>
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
