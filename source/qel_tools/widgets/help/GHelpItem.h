#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;

namespace vx {

// A piece of advice about the current document: its kind, an identifier (also its key in the ignore
// lists), a rich-text message, solutions the user applies with one click, and an optional action
// that silences it.
class GHelpItem
{
public:
    enum Type : int
    {
        Info = 0,
        Warning = 1,
        Error = 2,
        ImmediateAction = 3
    };

    class Solution
    {
    public:
        Solution(const QString& description, std::function<void()> action);
        // Sets a property of target; target must outlive the solution.
        Solution(const QString& description, QObject* target, const QString& propertyName, const QVariant& value);

        QString description() const { return mDescription; }
        // Throws std::bad_function_call for a solution without an action.
        void exec() const;

    private:
        QString mDescription;
        std::function<void()> mAction;
    };

    GHelpItem(Type type, const QString& id, const QString& message, QList<Solution> solutions, bool ignoreWhenClosed);

    Type type() const { return mType; }
    QString id() const { return mId; }
    QString message() const { return mMessage; }
    QList<Solution> solutions() const { return mSolutions; }
    std::function<void()> ignoreAction() const { return mIgnoreAction; }
    void setIgnoreAction(std::function<void()> action) { mIgnoreAction = std::move(action); }

    // Plain text: the kind as a prefix, line breaks as line feeds, then one line per solution.
    QString toString() const;

private:
    Type mType;
    QString mId;
    QString mMessage;
    QList<Solution> mSolutions;
    std::function<void()> mIgnoreAction;
};

} // namespace vx
