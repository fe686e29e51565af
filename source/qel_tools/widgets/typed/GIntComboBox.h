#pragma once

#include "qel_tools/widgets/typed/GNumberComboBox.h"

namespace vx {

// An editable combo box for a signed integer; an empty text may stand for a chosen value.
class GIntComboBox : public GNumberComboBox<GIntComboBox, int>
{
    Q_OBJECT

public:
    explicit GIntComboBox(QFrame* parent);
    explicit GIntComboBox(QWidget* parent);
    explicit GIntComboBox(QGroupBox* parent);

    void init();
    void setAllowEmpty(bool allow, int emptyValue);
    int currentValue() const;

    void emitValueChanged() override;

signals:
    void valueChanged(int value);

public slots:
    void setValue(int value);
    void indexChanged(int index) override;

private:
    int mEmptyValue = 0;
};

} // namespace vx
