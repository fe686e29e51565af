#pragma once

#include "qel_tools/widgets/GFancyPopup.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <QList>

class QVBoxLayout;

namespace vx {

// The balloon that lists validation states, one box each, separated by lines.
class GValidatingPopup : public GFancyPopup
{
    Q_OBJECT

public:
    explicit GValidatingPopup(QWidget* parent);
    ~GValidatingPopup() override;

    void createValidationBoxes(const GValidationStateList& list);
    void clearPopupAndWidgets();
    void addWidgetToPopup(QWidget* widget);
    const QList<QWidget*>& popupWidgets() const { return mWidgets; }

    // The picture of a level: error, warning or information; an empty icon for any other value.
    static GIcon iconForState(int state);

signals:
    void revalidate();

private:
    QVBoxLayout* mLayout;
    QList<QWidget*> mWidgets;
};

} // namespace vx
