#pragma once

#include <QByteArray>
#include <QString>

namespace vx {

// Hooks through which document types and commands would be registered with the system's file
// associations. Linux desktops take them from the installed .desktop file, so every hook does nothing.
class GFileAssociationHandler
{
public:
    enum DdeCommands
    {
        NoDdeCommands = 0,
        DdeOpen = 1,
        DdePrint = 2
    };

    virtual ~GFileAssociationHandler();

    virtual void registerFileType(const QString& documentId, const QString& fileTypeName, const QString& extension,
                                  const QString& iconPath, int iconIndex, bool registerDefault,
                                  GFileAssociationHandler::DdeCommands commands);
    virtual void registerCommand(const QString& command, const QString& documentId, QString commandLine,
                                 QString ddeCommand);
    // Returns false: the event goes on.
    virtual bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result);
};

} // namespace vx
