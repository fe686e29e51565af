// Prints one line per FBX file: its size, import time, export time and the process's peak memory
// after the import. Run one file per process to read the peak memory of that file alone.
#include "platform/fbx/FbxDocument.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace vx;

using namespace fbxscene;

namespace {

// Reads the high-water mark of resident memory that the kernel keeps for the process, in KiB on
// Linux. It never falls, so with several files a later figure is at least as large as the earlier
// ones, and generating a grid first counts too.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

fbx::Node stringNode(const char* name, const std::string& value)
{
    fbx::Node node(name);
    node.addProperty(fbx::Property::fromString(value));
    return node;
}

fbx::Node object(const char* className, int64_t id, const std::string& name, const char* subClass)
{
    fbx::Node node(className);
    node.addProperty(fbx::Property::fromInt64(id));
    // FBX binary joins name and class with the bytes 0 and 1. The length 2 is given explicitly
    // because a plain C string would end at the zero byte; "grid" of class Geometry thus becomes
    // 14 bytes.
    node.addProperty(fbx::Property::fromString(name + std::string("\0\1", 2) + className));
    node.addProperty(fbx::Property::fromString(subClass));
    return node;
}

// An object-to-object link: the child's id comes first, then its parent's. Id 0 stands for the
// scene root.
fbx::Node connection(int64_t source, int64_t destination)
{
    fbx::Node c("C");
    c.addProperty(fbx::Property::fromString("OO"));
    c.addProperty(fbx::Property::fromInt64(source));
    c.addProperty(fbx::Property::fromInt64(destination));
    return c;
}

// A square grid of about `triangles` triangles, one UV per vertex, one material and texture.
void generate(long triangles, const QString& path)
{
    // Rounded up, so a positive request never yields fewer triangles than asked: 1000 gives
    // sqrt(500) = 22.4, hence 23 quads a side and 1058 triangles.
    const int side = int(std::ceil(std::sqrt(double(triangles) / 2.0)));
    const int points = side + 1;
    std::vector<double> vertices, uvs;
    vertices.reserve(size_t(points) * points * 3);
    uvs.reserve(size_t(points) * points * 2);
    for (int y = 0; y < points; ++y) {
        for (int x = 0; x < points; ++x) {
            vertices.insert(vertices.end(), {double(x), double(y), 0.0});
            // UVs are appended in the same order as the vertices, so one index addresses both
            // arrays.
            uvs.insert(uvs.end(), {double(x) / side, double(y) / side});
        }
    }
    std::vector<int32_t> indices, uvIndices;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Corners of one quad: with side 23 a row has 24 points, so the first quad has a = 0,
            // b = 1, c = 24, d = 25.
            const int a = y * points + x, b = a + 1, c = a + points, d = c + 1;
            // FBX marks the last corner of a polygon by its bitwise complement, so 25 is stored as
            // -26. Without the mark the triangles would run together.
            for (int32_t i : {a, b, ~d, a, d, ~c})
                indices.push_back(i);
            // UV indices carry no end mark; they follow the corners above one for one.
            for (int32_t i : {a, b, d, a, d, c})
                uvIndices.push_back(i);
        }
    }
    fbx::Document document(fbx::Document::Format::Binary, 7400);
    fbx::Node header("FBXHeaderExtension");
    fbx::Node version("FBXVersion");
    version.addProperty(fbx::Property::fromInt32(7400));
    header.addChild(version);
    document.root().addChild(header);

    fbx::Node objects("Objects");
    fbx::Node geometry = object("Geometry", 1, "grid", "Mesh");
    fbx::Node v("Vertices");
    v.addProperty(fbx::Property::fromDoubles(vertices));
    geometry.addChild(v);
    fbx::Node p("PolygonVertexIndex");
    p.addProperty(fbx::Property::fromInt32s(indices));
    geometry.addChild(p);
    fbx::Node uv("LayerElementUV");
    uv.addProperty(fbx::Property::fromInt32(0));
    uv.addChild(stringNode("Name", "UVMap"));
    uv.addChild(stringNode("MappingInformationType", "ByPolygonVertex"));
    uv.addChild(stringNode("ReferenceInformationType", "IndexToDirect"));
    fbx::Node uvValues("UV");
    uvValues.addProperty(fbx::Property::fromDoubles(uvs));
    uv.addChild(uvValues);
    fbx::Node uvIndex("UVIndex");
    uvIndex.addProperty(fbx::Property::fromInt32s(uvIndices));
    uv.addChild(uvIndex);
    geometry.addChild(uv);
    fbx::Node material("LayerElementMaterial");
    material.addProperty(fbx::Property::fromInt32(0));
    material.addChild(stringNode("MappingInformationType", "AllSame"));
    material.addChild(stringNode("ReferenceInformationType", "IndexToDirect"));
    fbx::Node m("Materials");
    // With AllSame mapping a single entry covers the whole mesh; 0 selects the first material
    // connected to the model.
    m.addProperty(fbx::Property::fromInt32s({0}));
    material.addChild(m);
    geometry.addChild(material);
    objects.addChild(geometry);
    objects.addChild(object("Model", 2, "grid", "Mesh"));
    objects.addChild(object("Material", 3, "grid", ""));
    fbx::Node texture = object("Texture", 4, "grid", "");
    // Only the name is recorded; no image is written beside the model.
    texture.addChild(stringNode("FileName", "grid.png"));
    texture.addChild(stringNode("RelativeFilename", "grid.png"));
    objects.addChild(texture);
    document.root().addChild(objects);

    fbx::Node connections("Connections");
    connections.addChild(connection(2, 0));
    connections.addChild(connection(1, 2));
    connections.addChild(connection(3, 2));
    // An object-to-property link needs a fourth value, the name of the material property the
    // texture feeds, which connection() doesn't add.
    fbx::Node op("C");
    op.addProperty(fbx::Property::fromString("OP"));
    op.addProperty(fbx::Property::fromInt64(4));
    op.addProperty(fbx::Property::fromInt64(3));
    op.addProperty(fbx::Property::fromString("DiffuseColor"));
    connections.addChild(op);
    document.root().addChild(connections);
    document.save(QFile::encodeName(path).toStdString());
}

// Asked as a packing run's stop check is, never asking to stop: the import pays for its questions.
class NeverStop : public IAbortCheck
{
public:
    int shouldAbort() const override { return 0; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Recognised only as the first argument with a count and a path after it. All three are then
    // dropped, so the generated file is measured only if its path is given again among the files.
    if (args.size() >= 3 && args.first() == QStringLiteral("--generate")) {
        generate(args.at(1).toLong(), args.at(2));
        std::printf("generated %s\n", qPrintable(args.at(2)));
        args = args.mid(3);
    }
    // Takes the import's media folder and the exported copies, and is deleted with its contents
    // when main returns.
    QTemporaryDir out;
    for (const QString& path : std::as_const(args)) {
        QElapsedTimer timer;
        timer.start();
        const NeverStop stop;
        const ImportResult result = importScene(path, out.filePath(QStringLiteral("media")), &stop);
        const double importMs = timer.nsecsElapsed() / 1e6;
        // Taken before the UV rewrite and export, so that this file's export doesn't count towards
        // its import peak.
        const long peak = peakKiB();
        // A failed import is reported and the remaining files still run; the exit code stays 0.
        if (!result.scene) {
            std::printf("%s: import failed: %s\n", qPrintable(path), qPrintable(result.error));
            continue;
        }
        long polygons = 0;
        for (const Mesh* mesh : result.scene->meshes())
            polygons += mesh->polygonCount();
        // Move every UV, as a packing run does, then export.
        timer.restart();
        for (Mesh* mesh : result.scene->meshes()) {
            for (UvElement* uv : mesh->uvElements()) {
                // Walks the stored values rather than the polygon corners, so a value shared by
                // several corners is halved once: (1, 0.5) becomes (0.5, 0.25).
                for (int i = 0; i < uv->directCount(); ++i) {
                    double u = 0, v = 0;
                    uv->directAt(i, &u, &v);
                    uv->setDirectAt(i, u / 2, v / 2);
                }
            }
        }
        QString error;
        // Saved under the input's file name but in the temporary folder, which leaves the input
        // untouched.
        const bool ok = exportScene(*result.scene, out.filePath(QFileInfo(path).fileName()), ExportOptions{}, &error);
        const double exportMs = timer.nsecsElapsed() / 1e6;
        std::printf("%s: %.1f MB, %ld polygons, import %.1f ms, UV rewrite + export %.1f ms%s, peak memory %.1f MB\n",
                    qPrintable(QFileInfo(path).fileName()), QFileInfo(path).size() / 1e6, polygons, importMs, exportMs,
                    ok ? "" : qPrintable(QStringLiteral(" (failed: %1)").arg(error)), peak / 1024.0);
    }
    return 0;
}
