#pragma once

#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QRegularExpression>

// A line edit for a signed 32-bit integer.
class GIntLineEdit : public GLineEdit
{
    Q_OBJECT

public:
    explicit GIntLineEdit(QWidget* parent);

    int value() const;
    void setValue(int value);

    GValidationStateList validate(const QString& text) override;

signals:
    void intValueChanged(int value);

public slots:
    void slotChanged(const QString& text) override;

private:
    QRegularExpression mExpression;
};
