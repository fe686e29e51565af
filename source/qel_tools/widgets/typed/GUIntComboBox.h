/*
 * Declares the unsigned combo box on top of a shared number template, adding a value that stands
 * for the empty field and a memory of the number last shown.
 */
#pragma once

#include "qel_tools/widgets/typed/GNumberComboBox.h"

namespace vx {

// An editable combo box for an unsigned 32-bit integer.
class GUIntComboBox : public GNumberComboBox<GUIntComboBox, unsigned int>
{
    Q_OBJECT

public:
    explicit GUIntComboBox(QFrame* parent);
    explicit GUIntComboBox(QWidget* parent);
    explicit GUIntComboBox(QGroupBox* parent);

    void init();
    void setAllowEmpty(bool allow, unsigned int emptyValue);
    int currentValue() const;

    void emitValueChanged() override;

signals:
    void valueChanged(unsigned int value);

public slots:
    void setValue(unsigned int value);
    void indexChanged(int index) override;

private:
    // The number an empty field stands for; it has an effect only while empty is allowed.
    unsigned int mEmptyValue = 0;
    // Set by setValue(), which neither rewrites the text nor emits for this number again.
    unsigned int mLastShownValue = 0;
};

} // namespace vx
