#pragma once

#include <QString>

namespace vx {

class SceneNode;

// Warnings about model files and their scene nodes, written to the log at level WARN under a facility
// named by the category and prefixed with the node's name path.
class Logger
{
public:
    static bool suppressWarnings;

    static void warning(const QString& category, const QString& message, const QString& arg1 = QString(),
                        const QString& arg2 = QString());
    static void warning(const QString& category, SceneNode* node, const QString& message,
                        const QString& arg1 = QString(), const QString& arg2 = QString());
    // The message with the non-empty arguments filled into its lowest placeholders, after the node's
    // name path when there is a node. An empty argument is skipped and leaves its placeholder.
    static QString errMsg(SceneNode* node, const QString& message, const QString& arg1 = QString(),
                          const QString& arg2 = QString());
    // Logs the message under the node's class name and throws it as Error.
    [[noreturn]] static void throwError(SceneNode* node, const QString& message, const QString& arg1 = QString(),
                                        const QString& arg2 = QString());
};

} // namespace vx
