/*
 * Edits a QSize as two integer combo boxes with a times sign between them and one icon for the
 * pair. A change in either box reaches coordinateChanged(), which checks the pair, writes the
 * bound property and emits sizeChanged(). In the other direction setValue() fills both boxes with
 * mUpdating set, so that the pair counts as one change. Each box checks its own number through
 * validateSize(), while validators added to this widget judge the whole size.
 */
#include "qel_tools/widgets/typed/GSizeWidget.h"

#include "qel_tools/widgets/typed/GIntComboBox.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vx {

GSizeWidget::GSizeWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(3);
    layout->setContentsMargins(0, 0, 0, 0);
    mWidth = createEditor();
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the widget goes to the width box.
    setFocusProxy(mWidth);
    layout->addWidget(mWidth, 100);
    layout->addStretch(0);
    mTimes = new QLabel(QStringLiteral("<span>&times;</span>"), this);
    mTimes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(mTimes);
    mHeight = createEditor();
    layout->addWidget(mHeight, 100);
    mIcon = new GPopupIcon(this);
    layout->addWidget(mIcon);
    connect(mIcon, &GPopupIcon::revalidate, this, &GSizeWidget::reValidate);
    // Ignoring a warning, or no longer ignoring it, can change the result, so everything is judged
    // again.
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this, &GSizeWidget::reValidate);
    for (GIntComboBox* editor : {mWidth, mHeight}) {
        // The blank item carries -1, the same number setAllowEmpty() uses for an empty text.
        editor->addItem(QString(), -1);
        // Offers the powers of two from 32 to 16384; other sizes can be typed.
        for (int side = 32; side <= 16384; side *= 2)
            editor->addItem(QString::number(side), side);
        editor->addValidator(this, &GSizeWidget::validateSize);
        connect(editor, qOverload<int>(&GIntComboBox::valueChanged), this, &GSizeWidget::coordinateChanged);
    }
}

GIntComboBox* GSizeWidget::createEditor()
{
    auto* editor = new GIntComboBox(static_cast<QWidget*>(this));
    editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    editor->setMinimumWidth(65);
    return editor;
}

QSize GSizeWidget::value() const
{
    return QSize(mWidth->currentValue(), mHeight->currentValue());
}

GValidationStateList GSizeWidget::validateSize(QWidget*, int value)
{
    // -1 stands for an empty side and passes only when empty is allowed; 0 and other negative
    // numbers are refused.
    if ((value == -1 && mAllowEmpty) || value > 0)
        return GValidationStateList();
    return GValidationStateList::error(tr("Size must be a positive integer value"));
}

void GSizeWidget::setValue(QSize p)
{
    // Without the flag, going from 64 x 64 to 128 x 256 would first write 128 x 64 to the
    // property, as soon as the width had changed.
    mUpdating = true;
    if (mWidth->currentValue() != p.width())
        mWidth->setValue(p.width());
    if (mHeight->currentValue() != p.height())
        mHeight->setValue(p.height());
    mUpdating = false;
    // Runs after the flag is cleared because coordinateChanged(), which otherwise updates the
    // icon, was held back.
    validate();
}

void GSizeWidget::coordinateChanged()
{
    if (mUpdating)
        return;
    // While a side is invalid, receivers get this invalid size and the property keeps its last
    // value.
    QSize size(-1, -1);
    // In squared mode the hidden height box does not count: a width of 256 gives 256 x 256
    // whatever it holds.
    if (mWidth->isValid() && (mHeight->isValid() || mSquared)) {
        const int width = mWidth->currentValue();
        size = QSize(width, mSquared ? width : mHeight->currentValue());
        // The result is only shown; it does not hold back the write below.
        mIcon->setValidationList(runValidation(this, size));
        mLink.write(QVariant(size));
    }
    emit sizeChanged(size);
}

void GSizeWidget::validate()
{
    // The boxes renew their own results first, then the icon gets the result for the pair,
    // replacing a list set through setError().
    mWidth->reValidate();
    mHeight->reValidate();
    mIcon->setValidationList(runValidation(this, value()));
}

void GSizeWidget::reValidate()
{
    validate();
}

void GSizeWidget::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    // The object must not be null. The value is taken over before the notify signal is connected.
    setValue(object->property(name).toSize());
    connectPropertyNotify(object, name, this, "setValue(QSize)");
}

void GSizeWidget::setError(GValidationStateList error)
{
    mIcon->setValidationList(error);
}

void GSizeWidget::setError(const QString& message)
{
    mIcon->setValidationList(GValidationStateList::error(message));
}

void GSizeWidget::setWidthError(GValidationStateList error)
{
    mWidth->setError(error);
}

void GSizeWidget::setHeightError(GValidationStateList error)
{
    mHeight->setError(error);
}

void GSizeWidget::setWidthEnabled(bool enabled)
{
    mWidth->setEnabled(enabled);
}

void GSizeWidget::setHeightEnabled(bool enabled)
{
    mHeight->setEnabled(enabled);
}

void GSizeWidget::setWidthVisible(bool visible)
{
    mWidth->setVisible(visible);
    mTimes->setVisible(visible);
}

void GSizeWidget::setHeightVisible(bool visible)
{
    mHeight->setVisible(visible);
    mTimes->setVisible(visible);
}

void GSizeWidget::setAllowEmpty(bool allow)
{
    // Set before the boxes change, since validateSize() reads it when they check their numbers.
    mAllowEmpty = allow;
    mWidth->setAllowEmpty(allow, -1);
    mHeight->setAllowEmpty(allow, -1);
    validate();
}

void GSizeWidget::setHeight(int value)
{
    // Unlike setValue(), this leaves mUpdating alone, so a new number passes through
    // coordinateChanged() like a user's edit.
    mHeight->setValue(value);
}

void GSizeWidget::setWidth(int value)
{
    mWidth->setValue(value);
}

void GSizeWidget::setSquared(bool squared)
{
    mSquared = squared;
    mTimes->setVisible(!squared);
    mHeight->setVisible(!squared);
    // Copies the width once, at the switch; for later edits coordinateChanged() uses the width for
    // both sides.
    if (squared)
        mHeight->setValue(mWidth->currentValue());
}

} // namespace vx
