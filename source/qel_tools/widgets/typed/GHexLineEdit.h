#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/validation/GValidatingLineEdit.h"

#include <QRegularExpression>

namespace vx {

// A line edit for a string of hexadecimal digits of limited length, optionally mirroring a string
// property. A blank edit is valid.
class GHexLineEdit : public GPluggableValidatingLineEdit
{
    Q_OBJECT

public:
    explicit GHexLineEdit(QWidget* parent);

    void connectToProperty(QObject* object, const char* name);
    QString value() const;
    void setMinLen(int length) { mMinLength = length; }
    void setMaxLen(int length) { mMaxLength = length; }
    // Kept for callers; a blank text is valid whatever the flag says.
    void setAllowEmpty(bool allow) { mAllowEmpty = allow; }

    GValidationStateList validate(const QString& text) override;

signals:
    void stringValueChanged(const QString& value);

public slots:
    void setValue(QString text);
    void slotChanged(const QString& text) override;

private:
    QRegularExpression mExpression{QStringLiteral("^[0-9a-fA-F]+$")};
    // Set while the edit hands a typed value on, so that the bound property's echo does not rewrite it.
    bool mUpdating = false;
    GPropertyLink mLink;
    int mMinLength = 1;
    int mMaxLength = 100000;
    bool mAllowEmpty = false;
};

} // namespace vx
