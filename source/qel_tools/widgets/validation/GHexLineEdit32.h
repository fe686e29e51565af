#pragma once

#include "qel_tools/widgets/validation/GValidatingLineEdit.h"

#include <QByteArray>
#include <QPointer>
#include <QRegularExpression>

namespace vx {

// An edit for a 32-bit unsigned number written as up to eight hexadecimal digits.
class GHexLineEdit32 : public GPluggableValidatingLineEdit
{
    Q_OBJECT

public:
    explicit GHexLineEdit32(QWidget* parent);

    virtual void connectToProperty(QObject* object, const char* propertyName);
    uint value() const;
    GValidationStateList validate(const QString& text) override;

signals:
    void uintValueChanged(uint value);

public slots:
    void setValue(uint value);
    void slotChanged(const QString& text) override;

private:
    const QRegularExpression mHexDigits{QStringLiteral("^[0-9a-fA-F]+$")};
    // Set while the edit hands a typed value on, so that the bound property's echo does not rewrite it.
    bool mHandlingChange = false;
    QPointer<QObject> mObject;
    QByteArray mPropertyName;
};

} // namespace vx
