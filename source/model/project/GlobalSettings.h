#pragma once

#include "qel_tools/core/GSettings.h"

#include <QString>

namespace vx {

// The program's own settings: the folders in which the user last chose model files, an output
// folder and texture images, so that the next file dialog opens there. Short-lived like GSettings.
class GlobalSettings : public GSettings
{
public:
    GlobalSettings() = default;
    ~GlobalSettings() override;

    // Empty when never stored.
    QString lastModelFileImportPath() const;
    void setLastModelFileImportPath(const QString& path);
    QString lastModelFileExportPath() const;
    void setLastModelFileExportPath(const QString& path);
    QString lastTextureImportPath() const;
    void setLastTextureImportPath(const QString& path);
};

} // namespace vx
