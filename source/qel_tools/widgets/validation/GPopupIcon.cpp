/*
 * Shows the picture of the gravest state that is not ignored, and a balloon with the details while
 * the mouse is over it. New states come in through setValidationList, which the setters for a
 * single message use too; it filters them, picks the picture, closes an old balloon and shows or
 * hides the icon. Entering the icon builds a balloon from the stored list. Leaving the icon or the
 * balloon starts mTimer, whose timeout closes the balloon; entering either one stops the timer.
 */
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include "qel_tools/widgets/validation/GValidatingPopup.h"

#include <QEnterEvent>

namespace vx {

namespace {

// Long enough for the mouse to travel from the icon into the balloon to reach its buttons.
constexpr int HideDelayWithButtons = 400;

} // namespace

GPopupIcon::GPopupIcon(QWidget* parent)
    : GIconWidget(parent)
{
    configureWidget();
    connectSignalsAndSlots();
}

GPopupIcon::~GPopupIcon()
{
    // Null when no balloon is open. A popup that hideNow gave to deleteLater is no longer held
    // here, so it is not deleted a second time.
    delete mPopup;
}

void GPopupIcon::configureWidget()
{
    // Inside a line edit the icon would otherwise inherit the text cursor, and a click on it could
    // take the focus from the field being typed in.
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void GPopupIcon::connectSignalsAndSlots()
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &GPopupIcon::hideNow, Qt::UniqueConnection);
}

void GPopupIcon::setValidationList(const GValidationStateList& list)
{
    // The list passed in may be mList itself, as in refilterValidationList: the kept states are
    // gathered in a new list before the assignment.
    mList = filterIgnoredStates(list);
    setIconForState(GValidationState::State(getMostImportantState()));
    // An open balloon still shows the old states. It is closed here, and the next enterEvent
    // builds one from the new list.
    hideNow();
    setVisible(!mList.isEmpty());
    raise();
}

void GPopupIcon::setError(const QString& message)
{
    setValidationList(message.isEmpty() ? GValidationStateList() : GValidationStateList::error(message));
}

void GPopupIcon::setWarning(const QString& key, const QString& message)
{
    setValidationList(GValidationStateList::warning(key, message));
}

void GPopupIcon::setInfo(const QString& key, const QString& message)
{
    setValidationList(GValidationStateList::info(key, message));
}

GValidationStateList GPopupIcon::filterIgnoredStates(const GValidationStateList& list)
{
    GValidationStateList kept;
    for (const GValidationState& state : list) {
        if (!state.isIgnored())
            kept.append(state);
    }
    return kept;
}

int GPopupIcon::getMostImportantState() const
{
    // The levels rise with their weight, so the largest number wins: Info (1) and Error (3) give
    // 3. An empty list gives 0, which is no level; setIconForState then gets a null picture and
    // keeps the old one.
    int most = 0;
    for (const GValidationState& state : mList)
        most = qMax(most, int(state.state()));
    return most;
}

void GPopupIcon::setIconForState(GValidationState::State state)
{
    const GIcon icon = GValidatingPopup::iconForState(state);
    if (!icon.isNull())
        setIcon(icon);
}

void GPopupIcon::updateAndShowPopup()
{
    // An open balloon needs no refresh, because setValidationList closes it whenever the list
    // changes.
    if (mPopup)
        return;
    mPopup = new GValidatingPopup(this);
    connect(mPopup, &GFancyPopup::enterWidget, this, &GPopupIcon::disableTimeout);
    connect(mPopup, &GFancyPopup::leaveWidget, this, &GPopupIcon::hideWithTimeout);
    connect(mPopup, &GValidatingPopup::revalidate, this, &GPopupIcon::refilterValidationList);
    connect(mPopup, &GValidatingPopup::revalidate, this, &GPopupIcon::revalidate);
    mPopup->createValidationBoxes(mList);
    mPopup->showAt(mapToGlobal(QPoint(0, 0)), size());
}

void GPopupIcon::disableTimeout()
{
    mTimer.stop();
}

void GPopupIcon::hideNow()
{
    // The popup may be the sender of the signal being handled; deleteLater keeps it alive until then.
    if (mPopup) {
        mPopup->hide();
        mPopup->deleteLater();
        mPopup = nullptr;
    }
}

void GPopupIcon::hideWithTimeout()
{
    // Without buttons there is nothing to reach in the balloon, so the delay is 0 and it closes as
    // soon as the event loop runs the timer.
    mTimer.start(mList.hasButtons() ? HideDelayWithButtons : 0);
}

void GPopupIcon::refilterValidationList()
{
    setValidationList(mList);
}

void GPopupIcon::enterEvent(QEnterEvent* event)
{
    GIconWidget::enterEvent(event);
    if (isVisible() && !mList.isEmpty())
        updateAndShowPopup();
    // Coming back from the balloon to the icon within the delay keeps the balloon open.
    mTimer.stop();
}

void GPopupIcon::leaveEvent(QEvent* event)
{
    GIconWidget::leaveEvent(event);
    hideWithTimeout();
}

bool GPopupIcon::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Handled here without the base class, so no tool tip appears beside the balloon.
        event->accept();
        return true;
    }
    return GIconWidget::event(event);
}

} // namespace vx
