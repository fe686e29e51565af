/*
 * Places the popup icon inside the right end of a line edit and keeps it in step with the
 * validation. toggleIcon, run on stateChanged and after slotChanged, hands the current messages to
 * the icon and then adjusts the text margin and the icon's place. A request from the icon or a
 * change of the global ignore list validates the text again.
 */
#include "qel_tools/widgets/validation/GValidatingLineEdit.h"

#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

namespace vx {

namespace {

// Width kept free of text: 10 for the inset and 16 for the icon leave 4 pixels between the two.
constexpr int IconMargin = 30;
constexpr int IconInset = 10;

} // namespace

GValidatingLineEdit::GValidatingLineEdit(QWidget* parent)
    : GBaseValidatingLineEdit(parent)
    , mIcon(new GPopupIcon(this))
{
    mIcon->resize(16, 16);
    connect(mIcon, &GPopupIcon::revalidate, this, &GBaseValidatingLineEdit::reValidate);
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this,
            &GBaseValidatingLineEdit::reValidate);
    updateMargins();
    updateButtonPositions();
    connect(this, &GBaseValidatingLineEdit::stateChanged, this, &GValidatingLineEdit::toggleIcon);
}

void GValidatingLineEdit::updateMargins()
{
    QMargins margins = textMargins();
    // Only the right margin is replaced; the other three keep their values.
    margins.setRight(displayIcon() ? IconMargin : 0);
    setTextMargins(margins);
}

void GValidatingLineEdit::updateButtonPositions()
{
    // In a field 200 wide and 24 high the 16 pixel icon goes to x = 200 - 16 - 10 = 174 and y = 12
    // - 8 = 4.
    mIcon->move(width() - mIcon->width() - IconInset, height() / 2 - mIcon->height() / 2);
}

void GValidatingLineEdit::toggleIcon()
{
    mIcon->setValidationList(errorMessage());
    updateMargins();
    updateButtonPositions();
}

void GValidatingLineEdit::slotChanged(const QString& text)
{
    GBaseValidatingLineEdit::slotChanged(text);
    toggleIcon();
}

void GValidatingLineEdit::resizeEvent(QResizeEvent* event)
{
    GBaseValidatingLineEdit::resizeEvent(event);
    // No layout manages the icon, so it must be moved by hand whenever the size changes.
    updateMargins();
    updateButtonPositions();
}

GPluggableValidatingLineEdit::GPluggableValidatingLineEdit(QWidget* parent)
    : GValidatingLineEdit(parent)
{
}

GValidationStateList GPluggableValidatingLineEdit::validate(const QString& text)
{
    // The checks get this line edit as their widget, so one method can serve several fields and
    // tell them apart.
    return runValidation(this, text);
}

} // namespace vx
