#pragma once

#include <QString>

namespace vx::fbxscene {
class Scene;
}

using namespace vx;

namespace fbxscenetest {

struct DumpOptions
{
    bool uvValues = true;      // every UV pair (long); else only their count
    bool resolvedFiles = true; // the file a texture reads from (differs between an import and its re-import)
    bool videos = true;        // video names and whether they embed media
};

// The scene as text, one line per node, mesh, UV set, material binding, texture and video, so that
// two scenes compare as strings and a difference shows where it is.
QString dumpScene(const fbxscene::Scene& scene, const DumpOptions& options = {});

// The fixture FBX files, relative to the shared fixtures folder.
struct FixtureFacts
{
    const char* file;
    int version;
    bool ascii;
    int meshNodes;
    int meshes;
    int polygons;
    int materials;
    int maxUvSets;
    int textures;
    int embedded;
};
extern const FixtureFacts fixtureFacts[];
extern const int fixtureCount;

} // namespace fbxscenetest
