/*
 * Validates the text of a combo box when its index or edit text changes, hands the resulting
 * states to an icon and emits valueAccepted if validation passes. Index changes and typing both
 * end the multi state first, then run doValidate and notifyIfValid. States from setError and from
 * validation are stored apart and joined for display, but only those from validation decide
 * whether valueAccepted is emitted.
 */
#include "qel_tools/widgets/typed/GComboBox.h"

#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QWheelEvent>

namespace vx {

namespace {

// Room on the right of the text for the validation icon.
constexpr int IconMargin = 24;

void setRightMargin(QLineEdit* edit, int right)
{
    const QMargins margins = edit->textMargins();
    edit->setTextMargins(margins.left(), margins.top(), right, margins.bottom());
}

} // namespace

GComboBox::GComboBox(QWidget* parent)
    : QComboBox(parent)
{
    initGComboBox();
}

GComboBox::GComboBox(QFrame* parent)
    : QComboBox(parent)
{
    initGComboBox();
}

GComboBox::GComboBox(QGroupBox* parent)
    : QComboBox(parent)
{
    initGComboBox();
}

void GComboBox::initGComboBox()
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::currentIndexChanged, this, &GComboBox::indexChanged);
    connect(this, &QComboBox::editTextChanged, this, &GComboBox::textEdited);
    mNormalPalette = palette();
    mErrorPalette = palette();
    // Setting the brush in each colour group keeps the text red when the box is disabled or its
    // window is inactive.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        mErrorPalette.setBrush(QPalette::ColorGroup(group), QPalette::Text, QBrush(Qt::red));
    mIcon = new GPopupIcon(this);
    connect(mIcon, &GPopupIcon::revalidate, this, &GComboBox::reValidate);
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this, &GComboBox::reValidate);
    updateMargins();
    updateButtonPositions();
}

void GComboBox::setError(const QString& message)
{
    // Only a null string clears the error; an empty but non-null one still makes an error state.
    mExternalErrors = message.isNull() ? GValidationStateList() : GValidationStateList::error(message);
    displayErrors();
}

void GComboBox::setError(const GValidationStateList& list)
{
    mExternalErrors = list;
    displayErrors();
}

void GComboBox::setValidationErrors(const GValidationStateList& list)
{
    mValidationErrors = list;
    displayErrors();
}

void GComboBox::displayErrors()
{
    GValidationStateList combined = mExternalErrors;
    combined.append(mValidationErrors);
    // Every state counts against the colour here, even one the icon hides because it is ignored.
    mValid = combined.isEmpty();
    // A box that is not editable has no line edit, so there the icon alone shows the states.
    if (QLineEdit* edit = lineEdit())
        edit->setPalette(mValid ? mNormalPalette : mErrorPalette);
    mIcon->setValidationList(combined);
    updateMargins();
    updateButtonPositions();
}

void GComboBox::updateMargins()
{
    if (QLineEdit* edit = lineEdit())
        setRightMargin(edit, mValid ? 0 : IconMargin);
}

void GComboBox::updateButtonPositions()
{
    const int boxHeight = height();
    const int previousWidth = mIcon->width();
    const int previousHeight = mIcon->height();
    // Half the height of the box, but at least 8: a height of 30 gives 15, a height of 12 gives 8.
    const int side = qMax(8, boxHeight / 2);
    mIcon->resize(side, side);
    if (QLineEdit* edit = lineEdit()) {
        const QRect rect(edit->mapTo(this, QPoint(0, 0)), edit->size());
        mIcon->move(rect.left() + rect.width() - previousWidth - 2,
                    rect.top() + rect.height() / 2 - previousHeight / 2);
    } else {
        mIcon->move(width() - 40, boxHeight / 2 - previousHeight / 2);
    }
}

void GComboBox::notifyIfValid()
{
    if (mValidationErrors.isValid() && !mNotificationsDisabled)
        emitValueChanged();
}

void GComboBox::indexChanged(int)
{
    // The multi state has to end before validation, because validate accepts empty text while it
    // is on.
    setMultiState(false, QString());
    doValidate(currentText());
    notifyIfValid();
}

void GComboBox::textEdited(QString string)
{
    // The setEditText call in setMultiState comes back here through editTextChanged; without this
    // guard it would end the multi state just being set.
    if (mUpdatingMultiState)
        return;
    setMultiState(false, QString());
    doValidate(string);
    notifyIfValid();
}

void GComboBox::validateAndNotify(QString text)
{
    doValidate(text);
    notifyIfValid();
}

void GComboBox::doValidate(const QString& text)
{
    setValidationErrors(validate(text));
}

void GComboBox::reValidate()
{
    // Only the displayed states are refreshed; valueAccepted is not emitted, since the value
    // itself has not changed.
    doValidate(currentText());
}

void GComboBox::setMultiState(bool isMulti, QString placeholderText)
{
    mMultiState = isMulti;
    if (QLineEdit* edit = lineEdit())
        edit->setPlaceholderText(placeholderText);
    // Leaving the multi state keeps the text and the states; the callers here validate right
    // afterwards and replace the validation states.
    if (!isMulti)
        return;
    mUpdatingMultiState = true;
    setEditText(QString());
    mUpdatingMultiState = false;
    // States found for the former text do not apply to the emptied field, so both lists are
    // cleared.
    mExternalErrors.clear();
    displayErrors();
    mValidationErrors.clear();
    displayErrors();
}

GValidationStateList GComboBox::validate(const QString& text)
{
    // Text of spaces alone counts as empty. It passes only if empty values are allowed or the box
    // is in the multi state.
    if (text.trimmed().isEmpty() && !mAllowEmpty && !mMultiState)
        return GValidationStateList::error(QCoreApplication::translate("GComboBox", "Value must not be empty"));
    return GValidationStateList();
}

void GComboBox::emitValueChanged()
{
    emit valueAccepted();
}

void GComboBox::wheelEvent(QWheelEvent* event)
{
    // An ignored event goes on to the parent, so scrolling a page over the box does not change its
    // value.
    event->ignore();
}

void GComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    // The icon is placed by hand and not by a layout, so a new size means placing it again.
    updateButtonPositions();
}

} // namespace vx
