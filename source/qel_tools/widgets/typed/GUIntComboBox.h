#pragma once

#include "qel_tools/widgets/typed/GComboBox.h"
#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"

// An editable combo box for an unsigned 32-bit integer.
class GUIntComboBox : public GComboBox, public GPluggableValidator<unsigned int>
{
    Q_OBJECT

public:
    explicit GUIntComboBox(QFrame* parent);
    explicit GUIntComboBox(QWidget* parent);
    explicit GUIntComboBox(QGroupBox* parent);

    void init();
    void connectToProperty(QObject* object, const char* name);
    void setEnabled(bool enabled);
    void setAllowEmpty(bool allow, unsigned int emptyValue);
    int currentValue() const;

    GValidationStateList validate(const QString& text) override;
    void emitValueChanged() override;

signals:
    void valueChanged(unsigned int value);

public slots:
    void setValue(unsigned int value);
    void indexChanged(int index) override;

private:
    GPropertyLink mLink;
    unsigned int mEmptyValue = 0;
    unsigned int mLastShownValue = 0;
};
