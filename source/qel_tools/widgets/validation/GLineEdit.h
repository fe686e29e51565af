#pragma once

#include "qel_tools/widgets/validation/GValidatingLineEdit.h"

#include <QByteArray>
#include <QPointer>

namespace vx {

// The kit's general text edit: validated by pluggable checks, optionally bound to a Qt property of
// another object, which receives every valid text the user types.
class GLineEdit : public GPluggableValidatingLineEdit
{
    Q_OBJECT

public:
    explicit GLineEdit(QWidget* parent);

    virtual void connectToProperty(QObject* object, const char* propertyName);
    void setNumChars(int count);
    // Width limits from the advances of two sample texts; the second also limits the length.
    void setMinMaxValue(const QString& minText, const QString& maxText);

    GValidationStateList validate(const QString& text) override;

signals:
    void stringValueChanged(QString value);

public slots:
    void revalidate();
    void updateText(QString newText);
    void slotChanged(const QString& text) override;

private:
    QPointer<QObject> mObject;
    QByteArray mPropertyName;
};

} // namespace vx
