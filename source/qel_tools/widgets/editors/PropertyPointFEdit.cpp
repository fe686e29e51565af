/*
 * Edits point properties through two spin boxes that are refreshed and written independently.
 * updateWidget compares the selection one coordinate at a time and fills or empties the matching
 * box. A user's change goes to componentChanged, which replaces that coordinate in the differing
 * points as one undo group; mUpdating keeps numbers set by a refresh out of that path.
 */
#include "qel_tools/widgets/editors/PropertyPointFEdit.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/widgets/WidgetHelper.h"

#include <QDoubleSpinBox>
#include <QLabel>

namespace vx {

namespace {
// The cast is unchecked, so only PropertyPointF objects may be bound to this editor.
PropertyPointF* pointProperty(Property* property)
{
    return static_cast<PropertyPointF*>(property);
}
} // namespace

PropertyPointFEdit::PropertyPointFEdit(QWidget* parent, PropertyDescriptionPointF* description, GProject* project)
    : PropertyEdit(description, project)
{
    const QPointF min = description->minimum();
    const QPointF max = description->maximum();
    mX = createSpinBox(min.x(), max.x(), description->decimals());
    mY = createSpinBox(min.y(), max.y(), description->decimals());
    connect(mX, &QDoubleSpinBox::valueChanged, this, [this](double v) { componentChanged(0, v); });
    connect(mY, &QDoubleSpinBox::valueChanged, this, [this](double v) { componentChanged(1, v); });
    QWidget* xBox = WidgetHelper::createHBoxLayout(parent, new QLabel(QStringLiteral("x:")), mX, nullptr, 0, 0);
    QWidget* yBox = WidgetHelper::createHBoxLayout(parent, new QLabel(QStringLiteral("y:")), mY, nullptr, 0, 0);
    mWidget = WidgetHelper::createHBoxLayout(parent, xBox, yBox, nullptr, 10, 0);
    mWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setToolTip();
    disableWidget();
}

PropertyPointFEdit::~PropertyPointFEdit()
{
    delete mWidget;
}

QDoubleSpinBox* PropertyPointFEdit::createSpinBox(double min, double max, int decimals)
{
    auto* box = new QDoubleSpinBox;
    WidgetHelper::ignoreShortcutEvents(box);
    WidgetHelper::ignoreWheelEvents(box);
    // Decimals first: the range is rounded to them.
    box->setDecimals(decimals);
    box->setRange(min, max);
    // From four decimals on the arrows step by 0.1; below that Qt's default step of 1 stays.
    if (decimals >= 4)
        box->setSingleStep(0.1);
    box->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    return box;
}

QWidget* PropertyPointFEdit::widget()
{
    return mWidget;
}

void PropertyPointFEdit::disableWidget()
{
    // mX and mY are plain pointers, so the guarded mWidget is tested in their place.
    if (!mWidget)
        return;
    for (QDoubleSpinBox* box : {mX, mY}) {
        box->clear();
        box->setEnabled(false);
    }
}

void PropertyPointFEdit::setMultiState(int component)
{
    if (!mWidget)
        return;
    // clear empties only the text and value() keeps the old number, which is why displayValue also
    // tests for an empty text.
    spinBox(component)->clear();
    spinBox(component)->setEnabled(true);
}

void PropertyPointFEdit::displayValue(int component)
{
    if (!mWidget)
        return;
    QDoubleSpinBox* box = spinBox(component);
    const double v = subValue(pointProperty(properties().constFirst())->value(), component);
    // Setting an equal number again would move the cursor of a user typing in the box.
    if (box->value() != v || box->text().isEmpty()) {
        // setValue emits valueChanged before it returns. With two decimals a stored 0.126 becomes
        // 0.13 in the box, and without the flag that rounded number would be written back.
        mUpdating = true;
        box->setValue(v);
        mUpdating = false;
    }
    box->setEnabled(true);
}

void PropertyPointFEdit::updateWidget()
{
    if (properties().isEmpty()) {
        disableWidget();
    } else {
        // For the points (1, 5) and (2, 5) the x box is emptied and the y box shows 5.
        for (int component : {0, 1}) {
            if (componentIdentical(component))
                displayValue(component);
            else
                setMultiState(component);
        }
    }
    // The base updateWidget is not called, so the flag is cleared here; left set, it would stop
    // observedObjectChanged from queuing further refreshes.
    refreshDone();
}

bool PropertyPointFEdit::componentIdentical(int component) const
{
    // At least one property must be bound, which updateWidget checks first; a single one counts as
    // identical without a comparison.
    const QList<Property*> bound = properties();
    const double first = subValue(pointProperty(bound.first())->value(), component);
    for (int i = 1; i < bound.size(); ++i) {
        if (!(subValue(pointProperty(bound.at(i))->value(), component) == first))
            return false;
    }
    return true;
}

void PropertyPointFEdit::componentChanged(int component, double v)
{
    if (mUpdating)
        return;
    // Setting x to 3 on (1, 2) and (3, 4) writes only the first point, as (3, 2).
    QList<Property*> changed;
    for (Property* property : properties()) {
        if (!(subValue(pointProperty(property)->value(), component) == v))
            changed.append(property);
    }
    const QString text = undoText();
    writeGrouped(changed, [&](int, Property* property) {
        QPointF point = pointProperty(property)->value();
        setSubValue(point, component, v);
        pointProperty(property)->setValue(point, text);
    });
}

double PropertyPointFEdit::subValue(const QPointF& point, int component)
{
    // Any component other than 0 means y, here as in setSubValue and spinBox.
    return component == 0 ? point.x() : point.y();
}

void PropertyPointFEdit::setSubValue(QPointF& point, int component, double v)
{
    if (component == 0)
        point.setX(v);
    else
        point.setY(v);
}

} // namespace vx
