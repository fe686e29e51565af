/*
 * Validates the check state when it changes, shows the result in the icon and writes the state to
 * the linked property if it is valid and the box is enabled. States from validation and those
 * given to setError are stored apart and joined only for display, so an external error does not
 * hold back a write.
 */
#include "qel_tools/widgets/typed/GCheckBox.h"

#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QFrame>
#include <QWheelEvent>

namespace vx {

GCheckBox::GCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    init();
}

GCheckBox::GCheckBox(QFrame* parent)
    : QCheckBox(parent)
{
    init();
}

GCheckBox::~GCheckBox()
{
    // The parent owns the icon, but it must not outlive the box it stands beside.
    delete mIcon;
}

void GCheckBox::init()
{
    mLink.clear();
    connect(this, &QCheckBox::stateChanged, this, &GCheckBox::updateProperty, Qt::UniqueConnection);
    // The icon sits beside the box, so it belongs to the box's parent.
    mIcon = new GPopupIcon(parentWidget());
    connect(mIcon, &GPopupIcon::revalidate, this, &GCheckBox::reValidate);
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this, &GCheckBox::reValidate);
}

void GCheckBox::connectToProperty(QObject* object, const char* name)
{
    mLink.bind(object, name);
    // A changed state runs updateProperty at once, which writes through the link, so the link is
    // bound first.
    setCheckState(object->property(name).toInt() != 0 ? Qt::Checked : Qt::Unchecked);
    connectPropertyNotify(object, name, this, "setValue(bool)");
    if (text().isEmpty())
        setText(QStringLiteral(" "));
}

void GCheckBox::setValue(bool value)
{
    // Setting the state already shown emits no stateChanged, which ends the round trip between
    // property and box.
    setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

void GCheckBox::updateProperty(int state)
{
    mOwnStates = runValidation(this, state);
    displayErrors();
    if (mOwnStates.isValid() && isEnabled())
        mLink.write(state != 0);
}

void GCheckBox::reValidate()
{
    // This takes the full path, so a state that has become valid is also written, without a click.
    updateProperty(checkState());
}

void GCheckBox::setError(GValidationStateList states)
{
    mExternalStates = states;
    displayErrors();
}

void GCheckBox::displayErrors()
{
    GValidationStateList all = mOwnStates;
    all.append(mExternalStates);
    mIcon->setValidationList(all);
    updateButtonPositions();
}

void GCheckBox::updateButtonPositions()
{
    // The icon is a sibling, so these are the parent's coordinates. A box 100 wide and 20 high at
    // (10, 20) puts an icon 16 high at (115, 22).
    mIcon->move(x() + width() + 5, y() + height() / 2 - mIcon->height() / 2);
}

void GCheckBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void GCheckBox::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateButtonPositions();
}

void GCheckBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateButtonPositions();
}

} // namespace vx
