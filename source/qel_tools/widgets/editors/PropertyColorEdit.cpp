#include "qel_tools/widgets/editors/PropertyColorEdit.h"

#include "qel_tools/property/PropertyDescription.h"

#include <QApplication>
#include <QColorDialog>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

namespace vx {

namespace {
constexpr QLatin1String
    ColorButtonStyle("border: 1px solid black;padding: 1px; margin-top: 3px; margin-bottom: 4px;border-radius: "
                     "6px;color: %1; background-color: %2");
}

PropertyColorEdit::PropertyColorEdit(QWidget* parent, PropertyDescriptionColor* description, GProject* project)
    : PropertyEditT(description, project)
    , mButton(new QPushButton(parent))
    , mDialog(new QColorDialog(parent))
{
    connect(mButton, &QPushButton::clicked, this, &PropertyColorEdit::buttonClicked);
    mDialog->setWindowTitle(description->displayName());
    // The bound properties follow the choice live, which needs Qt's own dialog and its signals.
    mDialog->setOption(QColorDialog::DontUseNativeDialog);
    if (parent)
        mDialog->setWindowModality(Qt::WindowModal);
    connect(mDialog, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) { setValue(colour); });
    setToolTip();
    disableWidget();
}

PropertyColorEdit::~PropertyColorEdit()
{
    delete mDialog;
    delete mButton;
}

QWidget* PropertyColorEdit::widget()
{
    return mButton;
}

void PropertyColorEdit::disableWidget()
{
    if (!mButton)
        return;
    mButton->setText(QString());
    mButton->setEnabled(false);
    setButtonColor(QApplication::palette().color(QPalette::Button));
}

void PropertyColorEdit::setMultiState()
{
    if (!mButton)
        return;
    mButton->setText(multipleValuesText());
    mButton->setEnabled(true);
    setButtonColor(QApplication::palette().color(QPalette::Button));
}

void PropertyColorEdit::displayValue()
{
    if (!mButton)
        return;
    const QColor colour = value();
    mButton->setText(colour.name());
    mButton->setEnabled(true);
    setButtonColor(colour);
}

void PropertyColorEdit::setButtonColor(const QColor& colour)
{
    if (!mButton)
        return;
    const float luminance = float(0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF());
    const QString text = luminance > 0.5f ? QStringLiteral("#000000") : QStringLiteral("#ffffff");
    mButton->setStyleSheet(ColorButtonStyle.arg(text, colour.name()));
}

void PropertyColorEdit::buttonClicked()
{
    if (!mDialog || properties().isEmpty())
        return;
    // Once open, the dialog is the one choice under way: its answer restores the colours it opened on.
    if (mDialog->isVisible()) {
        mDialog->raise();
        mDialog->activateWindow();
        return;
    }
    const QList<Property*> bound = properties();
    const QList<QColor> before = values();
    {
        // Opening the dialog on the first colour must not paint a mixed selection with it.
        const QSignalBlocker blocker(mDialog);
        mDialog->setCurrentColor(before.first());
    }
    // A cancelled dialog gives each property back its own colour, not the first one's.
    connect(
        mDialog, &QDialog::finished, this,
        [this, bound, before](int result) {
            if (result != QDialog::Accepted && properties() == bound)
                setValues(before);
        },
        Qt::SingleShotConnection);
    mDialog->open();
}

} // namespace vx
