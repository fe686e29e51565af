#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"

#include <QPlainTextEdit>

namespace vx {

// A plain text field bound to a string property of any object. It follows the property; typing alone
// does not write it: a caller that wants the edit stored calls setText with the field's text.
class GPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit GPlainTextEdit(QWidget* parent);

    // object must not be null.
    void connectToProperty(QObject* object, const char* property);

public slots:
    // Shows the text when it differs, then writes it to the bound property (also when unchanged).
    void setText(const QString& text);

private:
    GPropertyLink mLink;
};

} // namespace vx
