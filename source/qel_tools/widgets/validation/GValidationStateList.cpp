/*
 * Makes lists of one state and answers questions about a whole list, each query stopping at the
 * first state that decides it. isValid goes by the level alone, while the other queries also ask
 * the states whether they are ignored, which fixes the remembered answer of a state asked for the
 * first time.
 */
#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <algorithm>

namespace vx {

GValidationStateList::GValidationStateList(const QList<GValidationState>& states)
    : QList<GValidationState>(states)
{
}

GValidationStateList GValidationStateList::error(const QString& message)
{
    return GValidationStateList({GValidationState(GValidationState::Error, QString(), nullptr, message)});
}

GValidationStateList GValidationStateList::warning(const QString& key, const QString& message)
{
    // addIgnoreGlobal returns a copy that shares the record, so the state in the list keeps the
    // button after the temporary is gone.
    return GValidationStateList({GValidationState(GValidationState::Warning, key, nullptr, message).addIgnoreGlobal()});
}

GValidationStateList GValidationStateList::info(const QString& key, const QString& message)
{
    return GValidationStateList({GValidationState(GValidationState::Info, key, nullptr, message).addIgnoreGlobal()});
}

bool GValidationStateList::isValid() const
{
    // An empty list is valid, and so is one with a warning and an information; a warning and an
    // error are not.
    return std::none_of(begin(), end(),
                        [](const GValidationState& state) { return state.state() == GValidationState::Error; });
}

bool GValidationStateList::hasWarningOrInfo() const
{
    // The level is tested first, so an error gives false here without being asked whether it is
    // ignored.
    return std::any_of(begin(), end(), [](const GValidationState& state) {
        return (state.state() == GValidationState::Warning || state.state() == GValidationState::Info)
               && !state.isIgnored();
    });
}

bool GValidationStateList::hasButtons() const
{
    // Buttons of an ignored state do not count, since the popup icon filters such states out
    // before it shows them. The icon chooses its closing delay by this answer.
    return std::any_of(begin(), end(),
                       [](const GValidationState& state) { return state.hasButtons() && !state.isIgnored(); });
}

bool GValidationStateList::hasSomethingToDisplay() const
{
    if (std::any_of(begin(), end(), [](const GValidationState& state) { return state.isIgnored(); }))
        return false;
    return !isEmpty();
}

} // namespace vx
