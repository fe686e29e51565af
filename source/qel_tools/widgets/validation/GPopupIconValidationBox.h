#pragma once

#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/validation/GValidationState.h"

#include <QWidget>

class QHBoxLayout;

namespace vx {

class GValidatingPopup;

// One state in the validation balloon: its picture, its message (links open in the browser) and its
// command buttons at the right end of a row below.
class GPopupIconValidationBox : public QWidget
{
    Q_OBJECT

public:
    GPopupIconValidationBox(GValidationState state, GValidatingPopup* popup);

    static GIcon iconForState(const GValidationState& state);
    QWidget* iconLabelForState(const GValidationState& state);
    QHBoxLayout* createButtonBox(const GValidationState& state, GValidatingPopup* popup);

public slots:
    void linkActivated(const QString& url);

private:
    GValidatingPopup* mPopup;
};

} // namespace vx
