#pragma once

#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QRegularExpression>

// A line edit for a floating-point number written with a point and no exponent.
class GDoubleLineEdit : public GLineEdit
{
    Q_OBJECT

public:
    explicit GDoubleLineEdit(QWidget* parent);

    double value() const;
    void setValue(double value);

    GValidationStateList validate(const QString& text) override;

signals:
    void doubleValueChanged(double value);

public slots:
    void slotChanged(const QString& text) override;

private:
    QRegularExpression mExpression;
};
