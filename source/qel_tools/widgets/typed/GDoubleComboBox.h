#pragma once

#include "qel_tools/widgets/typed/GNumberComboBox.h"

namespace vx {

// A combo box for a floating-point number. It shows values through its edit text, so a caller that
// wants values shown and written makes it editable.
class GDoubleComboBox : public GNumberComboBox<GDoubleComboBox, double>
{
    Q_OBJECT

public:
    explicit GDoubleComboBox(QFrame* parent);
    explicit GDoubleComboBox(QWidget* parent);
    explicit GDoubleComboBox(QGroupBox* parent);

    void init() { }

    void emitValueChanged() override;

signals:
    void valueChanged(double value);

public slots:
    void setValue(double value);
    void indexChanged(int index) override;

private:
};

} // namespace vx
