/*
 * Gives the file association hooks empty bodies, so that callers can register types and commands
 * without asking for the platform, while a subclass may override each hook to act.
 */
#include "qel_tools/app/GFileAssociationHandler.h"

namespace vx {

GFileAssociationHandler::~GFileAssociationHandler() = default;

void GFileAssociationHandler::registerFileType(const QString&, const QString&, const QString&, const QString&, int,
                                               bool, GFileAssociationHandler::DdeCommands)
{
}

void GFileAssociationHandler::registerCommand(const QString&, const QString&, QString, QString) { }

bool GFileAssociationHandler::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    return false;
}

} // namespace vx
