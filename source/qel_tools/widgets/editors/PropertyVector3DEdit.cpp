/*
 * Shows a vector as text and offers no way to change it. The label is held by a QPointer, since
 * its Qt parent may delete it first, so the display methods test it before use.
 */
#include "qel_tools/widgets/editors/PropertyVector3DEdit.h"

#include "qel_tools/property/PropertyDescription.h"

#include <QLabel>

namespace vx {

PropertyVector3DEdit::PropertyVector3DEdit(QWidget* parent, PropertyDescriptionVector3D* description, GProject* project)
    : PropertyEditT(description, project)
    , mLabel(new QLabel(parent))
{
    setToolTip();
    disableWidget();
}

PropertyVector3DEdit::~PropertyVector3DEdit()
{
    delete mLabel;
}

QWidget* PropertyVector3DEdit::widget()
{
    return mLabel;
}

void PropertyVector3DEdit::disableWidget()
{
    if (mLabel)
        mLabel->clear();
}

void PropertyVector3DEdit::setMultiState()
{
    if (mLabel)
        mLabel->setText(multipleValuesText());
}

void PropertyVector3DEdit::displayValue()
{
    if (!mLabel)
        return;
    const QVector3D v = value();
    // Numbers take the default format of six significant digits, so a third reads "0.333333" and 1
    // reads "1".
    mLabel->setText(
        QStringLiteral("(%1, %2, %3)")
            .arg(QString::number(double(v.x())), QString::number(double(v.y())), QString::number(double(v.z()))));
}

} // namespace vx
