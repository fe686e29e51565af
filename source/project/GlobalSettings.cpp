/*
 * Keeps the last used model import, model export and texture import paths as strings, one key for
 * each. A getter and its setter share one key constant, so changing a key's text leaves a path
 * stored under the old key out of their reach.
 */
#include "project/GlobalSettings.h"

namespace {
const QString kModelImport = QStringLiteral("lastModelFileImportPath");
const QString kModelExport = QStringLiteral("lastModelFileExportPath");
const QString kTextureImport = QStringLiteral("lastTextureImportPath");
} // namespace

GlobalSettings::~GlobalSettings() = default;

QString GlobalSettings::lastModelFileImportPath() const { return value(kModelImport).toString(); }
void GlobalSettings::setLastModelFileImportPath(const QString& path) { setValue(kModelImport, path); }
QString GlobalSettings::lastModelFileExportPath() const { return value(kModelExport).toString(); }
void GlobalSettings::setLastModelFileExportPath(const QString& path) { setValue(kModelExport, path); }
QString GlobalSettings::lastTextureImportPath() const { return value(kTextureImport).toString(); }
void GlobalSettings::setLastTextureImportPath(const QString& path) { setValue(kTextureImport, path); }
