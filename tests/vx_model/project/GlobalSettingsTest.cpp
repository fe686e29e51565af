/*
 * Checks that three folder paths set through one GlobalSettings object are read back by another,
 * so they must pass through the QSettings store and not through the object.
 */
#include "model/project/GlobalSettings.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace vx;

TEST(GlobalSettings, FoldersSurviveTheAccessorAndEmptyResetsThem)
{
    // Starts from an empty store; a path left by an earlier run would fail the first three checks.
    QSettings().clear();
    {
        GlobalSettings fresh;
        EXPECT_TRUE(fresh.lastModelFileImportPath().isEmpty());
        EXPECT_TRUE(fresh.lastModelFileExportPath().isEmpty());
        EXPECT_TRUE(fresh.lastTextureImportPath().isEmpty());
        fresh.setLastModelFileImportPath(QStringLiteral("/models"));
        fresh.setLastModelFileExportPath(QStringLiteral("/out"));
        fresh.setLastTextureImportPath(QStringLiteral("/textures"));
    }
    {
        GlobalSettings later;
        EXPECT_EQ(later.lastModelFileImportPath(), QStringLiteral("/models"));
        EXPECT_EQ(later.lastModelFileExportPath(), QStringLiteral("/out"));
        EXPECT_EQ(later.lastTextureImportPath(), QStringLiteral("/textures"));
        later.setLastTextureImportPath(QString());
    }
    // Stored at the top level of the store under the program's key names.
    QSettings raw;
    // Read without GlobalSettings, so a renamed key fails here.
    EXPECT_EQ(raw.value(QStringLiteral("lastModelFileImportPath")).toString(), QStringLiteral("/models"));
    EXPECT_TRUE(GlobalSettings().lastTextureImportPath().isEmpty());
}
