#pragma once

#include "qel_tools/widgets/typed/GComboBox.h"
#include "qel_tools/widgets/typed/GPropertyLink.h"

namespace vx {

class GEnumInfoBase;

// A combo box choosing one key of an enumeration; the items carry the keys, the user reads their texts.
class GEnumComboBox : public GComboBox
{
    Q_OBJECT

public:
    explicit GEnumComboBox(QFrame* parent);
    explicit GEnumComboBox(QWidget* parent);
    explicit GEnumComboBox(QGroupBox* parent);

    void connectToProperty(QObject* object, const char* name);
    void setEnabled(bool enabled);
    void setFromEnum(const GEnumInfoBase* info);
    void setItemEnabled(const QString& key, bool enabled);
    void setItemEnabled(const char* key, bool enabled);

    void emitValueChanged() override;

signals:
    void valueChanged(const QString& key);

public slots:
    void setValue(QString key);

private:
    GPropertyLink mLink;
};

} // namespace vx
