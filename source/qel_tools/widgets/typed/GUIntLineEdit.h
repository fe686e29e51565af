#pragma once

#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QRegularExpression>

// A line edit for an unsigned 32-bit integer.
class GUIntLineEdit : public GLineEdit
{
    Q_OBJECT

public:
    explicit GUIntLineEdit(QWidget* parent);

    unsigned int value() const;
    void setValue(unsigned int value);

    GValidationStateList validate(const QString& text) override;

signals:
    void uintValueChanged(unsigned int value);

public slots:
    void slotChanged(const QString& text) override;

private:
    QRegularExpression mExpression;
};
