/*
 * Holds a help item's data and turns its solutions into callable actions: both ways of building a
 * solution end in one std::function, which exec runs.
 */
#include "qel_tools/widgets/help/GHelpItem.h"

#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"

#include <QObject>

namespace vx {

GHelpItem::Solution::Solution(const QString& description, std::function<void()> action)
    : mDescription(description)
    , mAction(std::move(action))
{
}

// The name is stored as UTF-8 bytes inside the action because setProperty takes a char pointer,
// which must still be valid when the action runs later.
GHelpItem::Solution::Solution(const QString& description, QObject* target, const QString& propertyName,
                              const QVariant& value)
    : mDescription(description)
    , mAction([target, name = propertyName.toUtf8(), value] { target->setProperty(name.constData(), value); })
{
}

void GHelpItem::Solution::exec() const
{
    mAction();
}

GHelpItem::GHelpItem(Type type, const QString& id, const QString& message, QList<Solution> solutions,
                     bool ignoreWhenClosed)
    : mType(type)
    , mId(id)
    , mMessage(message)
    , mSolutions(std::move(solutions))
{
    if (ignoreWhenClosed)
        mIgnoreAction = [id] { GGlobalIgnoreList::instance()->ignoreWarning(id, true); };
}

QString GHelpItem::toString() const
{
    static const char* const prefixes[] = {"Info: ", "Warning: ", "Error: ", "ImmediateAction: "};
    QString text;
    // A type outside the four known ones gets no prefix, as it would index past the table.
    if (mType >= Info && mType <= ImmediateAction)
        text = QString::fromLatin1(prefixes[mType]);
    text += mMessage;
    text.replace(QStringLiteral("<br/>"), QStringLiteral("\n"));
    for (const Solution& solution : mSolutions)
        text += QStringLiteral("\n - Solution: ") + solution.description();
    return text;
}

} // namespace vx
