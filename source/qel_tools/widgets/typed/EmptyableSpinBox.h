#pragma once

#include "qel_tools/widgets/WidgetHelper.h"

#include <QEvent>
#include <QString>

#include <utility>

namespace vx {

// The shared part of the spin boxes whose field may stand empty (SpinBox, DoubleSpinBox): Base is
// QSpinBox or QDoubleSpinBox. The text the user leaves in the field goes to textEditedByUser, which
// the subclass turns into its signal.
template <class Base>
class EmptyableSpinBox : public Base
{
public:
    using Value = decltype(std::declval<Base>().value());

    explicit EmptyableSpinBox(QWidget* parent)
        : Base(parent)
    {
        WidgetHelper::ignoreWheelEvents(this);
        WidgetHelper::ignoreShortcutEvents(this);
    }

    void clear() override
    {
        mLastText = QString();
        Base::clear();
    }

    void setValue(Value value)
    {
        // Exact comparison: only the very value shown is left alone.
        if (!this->text().isEmpty() && this->value() == value)
            return;
        Base::setValue(value);
        mLastText = this->text();
    }

protected:
    // Only changes made by a key or mouse press, and never the empty text.
    virtual void textEditedByUser(const QString& text) = 0;

    bool event(QEvent* event) override
    {
        const bool result = Base::event(event);
        const bool byUser = event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress;
        if (byUser && this->text() != mLastText) {
            mLastText = this->text();
            if (!mLastText.isEmpty())
                textEditedByUser(mLastText);
        }
        return result;
    }

private:
    QString mLastText;
};

} // namespace vx
