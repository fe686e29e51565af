#pragma once

#include "qel_tools/widgets/validation/GValidationState.h"

#include <QList>
#include <QMetaType>

namespace vx {

// The states a validation produced, in the order the validators produced them.
class GValidationStateList : public QList<GValidationState>
{
public:
    GValidationStateList() = default;
    GValidationStateList(const QList<GValidationState>& states);

    // One error: it has no key and no buttons, so it cannot be ignored.
    static GValidationStateList error(const QString& message);
    // One warning or information with an "Ignore always" button for its key.
    static GValidationStateList warning(const QString& key, const QString& message);
    static GValidationStateList info(const QString& key, const QString& message);

    // No error; ignoring plays no part, since an error is never ignored.
    bool isValid() const;
    bool hasWarningOrInfo() const;
    bool hasButtons() const;
    // False as soon as any one state is ignored, even when others are not.
    bool hasSomethingToDisplay() const;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::GValidationStateList)
