/*
 * Fills the balloon with a box for each state and a line between neighbours. createValidationBoxes
 * empties it first; what it adds goes through addWidgetToPopup, which enters a widget both in the
 * layout and in mWidgets, the list that clearPopupAndWidgets deletes from.
 */
#include "qel_tools/widgets/validation/GValidatingPopup.h"

#include "qel_tools/widgets/GSeparatorWidget.h"
#include "qel_tools/widgets/validation/GPopupIconValidationBox.h"

#include <QVBoxLayout>

namespace vx {

GValidatingPopup::GValidatingPopup(QWidget* parent)
    : GFancyPopup(parent)
    , mLayout(new QVBoxLayout)
{
    setLayout(mLayout);
    hide();
}

GValidatingPopup::~GValidatingPopup()
{
    clearPopupAndWidgets();
}

void GValidatingPopup::createValidationBoxes(const GValidationStateList& list)
{
    clearPopupAndWidgets();
    for (int i = 0; i < list.size(); ++i) {
        // Three states give five widgets: box, line, box, line, box.
        if (i > 0)
            addWidgetToPopup(new GSeparatorWidget(containerWidget()));
        addWidgetToPopup(new GPopupIconValidationBox(list.at(i), this));
    }
}

void GValidatingPopup::clearPopupAndWidgets()
{
    // A deleted widget leaves its parent and layout by itself, but mWidgets would keep the dead
    // pointer and the next call would delete it again, hence the clear.
    qDeleteAll(mWidgets);
    mWidgets.clear();
}

void GValidatingPopup::addWidgetToPopup(QWidget* widget)
{
    mLayout->addWidget(widget, 0);
    mWidgets.append(widget);
}

GIcon GValidatingPopup::iconForState(int state)
{
    switch (state) {
    case GValidationState::Error:
        return GIcon(QStringLiteral(":/qel_tools/icons/Icons_Error.svg"));
    case GValidationState::Warning:
        return GIcon(QStringLiteral(":/qel_tools/icons/Icons_Warning.svg"));
    case GValidationState::Info:
        return GIcon(QStringLiteral(":/qel_tools/icons/Icons_Info.svg"));
    // Reached with 0, which the popup icon passes when it has no states.
    default:
        return GIcon();
    }
}

} // namespace vx
