#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace vxtest {

// The folder of the test and benchmark data: the environment variable VX_DATA_DIR, or else the
// project's own data/ folder.
// Stops the program with a message naming the folder when it holds no fixtures/.
QString dataDir();
// A file of the data folder, such as dataPath("fixtures/fbx/blender_cube_png/cube.fbx").
QString dataPath(const QString& relative);
// A file or folder below the FBX fixtures, such as fixturePath("blender_cube_png/cube.fbx");
// the fixtures folder itself for an empty path.
QString fixturePath(const QString& relative);
// A fixture model whose file is named after its folder: fixtureModel("blender_cube_png") is
// fixtures/fbx/blender_cube_png/blender_cube_png.fbx.
QString fixtureModel(const QString& name);

// Every entry below a folder (hidden ones included) by its path in the folder: a file with its bytes, a
// folder as "<folder>". Two snapshots are equal when nothing below the folder changed.
QHash<QString, QByteArray> folderSnapshot(const QString& folder);

// Runs the program on Qt's offscreen platform with one 1920 x 1080 screen (a common desktop size; the
// platform's own screen would shrink a 1200 x 700 window), described in a file written into `folder`, or
// into a folder of /tmp where the path of `folder` is not ASCII (which Qt cannot pass to the platform).
void useOffscreenDesktopScreen(const QString& folder);

// An X display name (":N") whose socket no server of this machine has made, as one left over from an
// earlier login.
QString unusedXDisplay();

// What an independent FBX reader (`assimp info` from Debian's assimp-utils) makes of a file.
struct AssimpInfo
{
    bool ok = false;           // imported, and the summary was printed
    int embeddedTextures = -1; // "Textures (embed.)" of the summary
    QString output;            // what assimp printed, for failure messages
};

// The path of the assimp program; empty when it is not installed.
QString assimpProgram();
// Runs `assimp info` on a file (waits up to two minutes).
AssimpInfo assimpInfo(const QString& path);

} // namespace vxtest
