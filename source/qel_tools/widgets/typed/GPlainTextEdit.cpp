/*
 * Couples a plain text field to a string property, with setText() as the slot for the property's
 * notify signal.
 */
#include "qel_tools/widgets/typed/GPlainTextEdit.h"

#include "qel_tools/widgets/validation/PropertyBinding.h"

namespace vx {

GPlainTextEdit::GPlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void GPlainTextEdit::connectToProperty(QObject* object, const char* property)
{
    mLink.bind(object, property);
    // Uses setPlainText() and not setText(), so the value just read is not written back.
    setPlainText(mLink.read().toString());
    connectPropertyNotify(object, property, this, "setText(QString)");
}

void GPlainTextEdit::setText(const QString& text)
{
    // Replacing the text resets the cursor and the undo history, so equal text is left alone.
    if (toPlainText() != text)
        setPlainText(text);
    mLink.write(text);
}

} // namespace vx
