/*
 * Remembers three folders in the settings store under one key each; a getter and its setter have
 * to use the same key, or a folder that was stored is not found again by the next dialog.
 */
#include "model/project/GlobalSettings.h"

namespace vx {

using namespace SettingsKeys;

GlobalSettings::~GlobalSettings() = default;

QString GlobalSettings::lastModelFileImportPath() const
{
    return value(LastModelFileImportPath);
}
void GlobalSettings::setLastModelFileImportPath(const QString& path)
{
    setValue(LastModelFileImportPath, path);
}
QString GlobalSettings::lastModelFileExportPath() const
{
    return value(LastModelFileExportPath);
}
void GlobalSettings::setLastModelFileExportPath(const QString& path)
{
    setValue(LastModelFileExportPath, path);
}
QString GlobalSettings::lastTextureImportPath() const
{
    return value(LastTextureImportPath);
}
void GlobalSettings::setLastTextureImportPath(const QString& path)
{
    setValue(LastTextureImportPath, path);
}

} // namespace vx
