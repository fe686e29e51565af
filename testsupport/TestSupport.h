#pragma once

#include <QString>

namespace vxtest {

// The folder of the shared test data (../shared beside the project), for files such as
// sharedPath("fixtures/fbx/blender_cube_png/cube.fbx").
QString sharedPath(const QString& relative);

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
