#pragma once

#include "qel_tools/widgets/validation/GBaseValidatingLineEdit.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"

namespace vx {

class GPopupIcon;

// A validating line edit that shows the icon of its most important state inside its right end; the
// icon's balloon lists the states.
class GValidatingLineEdit : public GBaseValidatingLineEdit
{
    Q_OBJECT

public:
    explicit GValidatingLineEdit(QWidget* parent);

    GPopupIcon* popupIcon() const { return mIcon; }
    void updateMargins();
    void updateButtonPositions();

public slots:
    void toggleIcon();
    void slotChanged(const QString& text) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GPopupIcon* mIcon;
};

// Validated by the checks its users register.
class GPluggableValidatingLineEdit : public GValidatingLineEdit, public GPluggableValidator<QString>
{
    Q_OBJECT

public:
    explicit GPluggableValidatingLineEdit(QWidget* parent);

    GValidationStateList validate(const QString& text) override;
};

} // namespace vx
