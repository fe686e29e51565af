#include "model/scene/Logger.h"

#include "model/scene/SceneNode.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"

#include <typeinfo>

namespace vx {

bool Logger::suppressWarnings = false;

void Logger::warning(const QString& category, const QString& message, const QString& arg1, const QString& arg2)
{
    warning(category, nullptr, message, arg1, arg2);
}

void Logger::warning(const QString& category, SceneNode* node, const QString& message, const QString& arg1,
                     const QString& arg2)
{
    if (suppressWarnings)
        return;
    // The facility text must outlive the record, which ends with this statement.
    const QByteArray facility = category.toUtf8();
    GDebug(WARN, facility.constData()) << errMsg(node, message, arg1, arg2);
}

QString Logger::errMsg(SceneNode* node, const QString& message, const QString& arg1, const QString& arg2)
{
    // One call for both: a placeholder the first argument holds is its text, not the second's place.
    QString text = message;
    if (!arg1.isEmpty() && !arg2.isEmpty())
        text = message.arg(arg1, arg2);
    else if (!arg1.isEmpty() || !arg2.isEmpty())
        text = message.arg(arg1.isEmpty() ? arg2 : arg1);
    return node ? node->namePath() + text : text;
}

void Logger::throwError(SceneNode* node, const QString& message, const QString& arg1, const QString& arg2)
{
    const QString text = errMsg(node, message, arg1, arg2);
    GDebug(WARN, typeid(*node).name()) << text;
    throw Error(text);
}

} // namespace vx
