#pragma once

#include "qel_tools/widgets/typed/GComboBox.h"
#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"

// An editable combo box for a signed integer; an empty text may stand for a chosen value.
class GIntComboBox : public GComboBox, public GPluggableValidator<int>
{
    Q_OBJECT

public:
    explicit GIntComboBox(QFrame* parent);
    explicit GIntComboBox(QWidget* parent);
    explicit GIntComboBox(QGroupBox* parent);

    void init();
    void connectToProperty(QObject* object, const char* name);
    void setEnabled(bool enabled);
    void setAllowEmpty(bool allow, int emptyValue);
    int currentValue() const;

    GValidationStateList validate(const QString& text) override;
    void emitValueChanged() override;

signals:
    void valueChanged(int value);

public slots:
    void setValue(int value);
    void indexChanged(int index) override;

private:
    GPropertyLink mLink;
    int mEmptyValue = 0;
};
