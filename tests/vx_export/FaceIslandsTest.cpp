// Whole packing runs of UV layouts whose faces touch islands they do not belong to (a face's corner on
// another island's side) or lie in the holes of other islands: every face moves with its own island, so
// each texel wholly inside a face, read through the face's moved UVs from the atlas, is the texel the
// face covers in the source.
#include "ExportTestSupport.h"
#include "PolygonModel.h"

#include "export/PackerJob.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageCache.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vx;

using namespace exporttest;

namespace {

// The texture's side in texels; faces are given in its texels, y down.
constexpr int kSide = 512;

// A colour of each face's own, none of them the black between the faces.
QRgb faceColour(int face)
{
    return 0xff000000u | ((quint32(face) + 1) * 2654435761u & 0xffffffu);
}

// The affine map that takes the first three corners of `from` onto those of `to`.
QTransform cornerMap(const QPolygonF& from, const QPolygonF& to)
{
    // Both triangles as maps of the unit triangle; the first one's inverse followed by the second.
    const auto ofUnitTriangle = [](const QPolygonF& p) {
        return QTransform(p.at(1).x() - p.at(0).x(), p.at(1).y() - p.at(0).y(), p.at(2).x() - p.at(0).x(),
                          p.at(2).y() - p.at(0).y(), p.at(0).x(), p.at(0).y());
    };
    bool invertible = false;
    const QTransform back = ofUnitTriangle(from).inverted(&invertible);
    EXPECT_TRUE(invertible);
    return back * ofUnitTriangle(to);
}

// A colour of each texel of a texture of `side` texels (at most 4,096) its own: the texel's index times
// an odd number, modulo 2^24.
QRgb texelColour(int x, int y, int side)
{
    return 0xff000000u | ((quint32(y) * quint32(side) + quint32(x)) * 2654435761u & 0xffffffu);
}

// What reading faces through their moved UVs found: texels that read another texel, and atlas texels
// that faces read for two different texels of the texture.
struct Reads
{
    int wrong = 0;
    int claimedTwice = 0;
    // For each atlas texel read, the texture texel (y * width + x) it was read for.
    QHash<qint64, qint64> readFor;
};

// Reads the texels wholly inside the face through its moved UVs (given in atlas texels); a texel whose
// moved centre lies on a texel edge of the atlas is left out.
void readThroughMovedUvs(const QPolygonF& face, const QPolygonF& moved, const QImage& source, const QImage& atlas,
                         Reads& reads)
{
    const QTransform map = cornerMap(face, moved);
    const QRect box = face.boundingRect().toAlignedRect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const bool inside = face.containsPoint(QPointF(x, y), Qt::OddEvenFill)
                                && face.containsPoint(QPointF(x + 1, y), Qt::OddEvenFill)
                                && face.containsPoint(QPointF(x, y + 1), Qt::OddEvenFill)
                                && face.containsPoint(QPointF(x + 1, y + 1), Qt::OddEvenFill);
            if (!inside)
                continue;
            const QPointF to = map.map(QPointF(x + 0.5, y + 0.5));
            const QPointF uv(to.x() / atlas.width(), to.y() / atlas.height());
            if (onTexelEdge(uv, atlas.size()))
                continue;
            const bool onAtlas = to.x() >= 0 && to.y() >= 0 && to.x() < atlas.width() && to.y() < atlas.height();
            const QPoint texel = texelAt(uv, atlas.size());
            if (!onAtlas || atlas.pixel(texel) != source.pixel(x, y))
                ++reads.wrong;
            if (!onAtlas)
                continue;
            const qint64 at = qint64(texel.y()) * atlas.width() + texel.x();
            const qint64 of = qint64(y) * source.width() + x;
            const auto earlier = reads.readFor.constFind(at);
            if (earlier == reads.readFor.cend())
                reads.readFor.insert(at, of);
            else if (earlier.value() != of)
                ++reads.claimedTwice;
        }
    }
}

// What a run packed: the shapes placed on its sheets, and the size of its first atlas.
struct Packed
{
    qsizetype shapes = 0;
    QSize atlas;
};

// How a layout is packed and painted.
struct Run
{
    // The texture's side in texels.
    int side = kSide;
    // The distance kept between meshes in texels; the default setting when negative.
    int meshDistance = -1;
    // Whether each texel gets a colour of its own (texelColour) rather than each face.
    bool texelColours = false;
    // Receives what the run packed (may be null).
    Packed* packed = nullptr;
    // Where not negative, the faces from this one on make a second model on the same texture.
    int secondModelFrom = -1;
};

// A model of the faces (u, v) in the folder, named `name`, on the texture file `texture` beside it.
QString writeModelOnTexture(const QString& folder, const QString& name, const QList<QPolygonF>& faces,
                            const QString& texture)
{
    std::vector<double> uvs;
    std::vector<std::int32_t> indices;
    for (const QPolygonF& face : faces) {
        for (qsizetype k = 0; k < face.size(); ++k) {
            const auto index = std::int32_t(uvs.size() / 2);
            uvs.insert(uvs.end(), {face.at(k).x(), face.at(k).y()});
            indices.push_back(k + 1 < face.size() ? index : ~index);
        }
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".fbx");
    vxtest::largemodel::texturedMesh(uvs, indices, uvs.size() / 2, texture.toStdString())
        .save(QFile::encodeName(path).toStdString());
    return path;
}

// Packs the faces (texels of one texture of `side`, each face painted in its own colour) with the
// default settings, and expects every face's UVs on the atlas and its texels read from it unchanged,
// no atlas texel read for two texels of the texture.
void expectEveryFaceKeepsItsTexels(const QList<QPolygonF>& faces, const Run& run = {})
{
    const int side = run.side;
    QTemporaryDir folder;
    QTemporaryDir output;
    ASSERT_TRUE(folder.isValid() && output.isValid());
    QImage texture(side, side, QImage::Format_RGB32);
    if (run.texelColours) {
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(texture.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = texelColour(x, y, side);
        }
    } else {
        texture.fill(Qt::black);
        QPainter painter(&texture);
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < faces.size(); ++k) {
            painter.setBrush(QColor(faceColour(k)));
            painter.drawPolygon(faces.at(k));
        }
    }
    QList<QPolygonF> uvs;
    for (const QPolygonF& face : faces)
        uvs.append(vxtest::uvOfTexels(face, side));
    const qsizetype split = run.secondModelFrom >= 0 ? run.secondModelFrom : uvs.size();
    QStringList models{
        vxtest::writePolygonModel(folder.path(), QStringLiteral("layout"), uvs.mid(0, split), side, texture)};
    ASSERT_FALSE(models.first().isEmpty());
    if (split < uvs.size()) {
        models.append(
            writeModelOnTexture(folder.path(), QStringLiteral("second"), uvs.mid(split), QStringLiteral("layout.png")));
    }

    const QSharedPointer<Project> project = projectWith(models, output.path(), 2048);
    if (run.meshDistance >= 0)
        project->outputSettings()->setMeshDistance(run.meshDistance);
    PackerJob job;
    try {
        job.run(project);
    } catch (const Error& error) {
        FAIL() << error.toString().toStdString();
    }
    Packed* packed = run.packed;
    if (packed) {
        for (const PackedTextureSet& sheet : job.sheets()) {
            for (const PackerShapeSourcePtr& set : sheet.polygonSets())
                packed->shapes += sheet.placement(set).size();
        }
    }
    // The moved faces of the saved models in the order of `faces`, and the atlas each lies on.
    Project savedProject;
    QList<QPolygonF> moved;
    QList<QImage> atlases;
    for (const QString& model : std::as_const(models)) {
        const QSharedPointer<GraphicsModelFile> saved = loadModel(savedProject,
                                                                  output.filePath(QFileInfo(model).fileName()));
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->scene()->meshes().size(), 1);
        const QList<PolygonList*> lists = saved->scene()->meshes().first()->polygonLists();
        ASSERT_EQ(lists.size(), 1);
        Material* material = lists.first()->material();
        ASSERT_TRUE(material && material->textureTypes().size() == 1);
        const QStringList types = material->textureTypes();
        const QString atlasPath = material->textureByType(types.first())->fileName(false);
        const QImage atlas = ImageCache::loadImage(atlasPath).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(atlas.isNull()) << atlasPath.toStdString();
        for (const QPolygonF& polygon : lists.first()->polygons()) {
            moved.append(polygon);
            atlases.append(atlas);
        }
    }
    ASSERT_EQ(moved.size(), faces.size());
    const QImage source =
        ImageCache::loadImage(folder.filePath(QStringLiteral("layout.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(source.isNull());
    if (packed)
        packed->atlas = atlases.first().size();

    int wrongFaces = 0;
    Reads reads;
    for (int k = 0; k < faces.size(); ++k) {
        const QImage& atlas = atlases.at(k);
        QPolygonF onAtlas;
        bool inside = true;
        for (const QPointF& uv : moved.at(k)) {
            inside = inside && uv.x() >= -1e-9 && uv.x() <= 1 + 1e-9 && uv.y() >= -1e-9 && uv.y() <= 1 + 1e-9;
            onAtlas.append(QPointF(uv.x() * atlas.width(), uv.y() * atlas.height()));
        }
        const int wrongBefore = reads.wrong;
        readThroughMovedUvs(faces.at(k), onAtlas, source, atlas, reads);
        const int wrong = reads.wrong - wrongBefore;
        EXPECT_TRUE(inside) << "face " << k << " is moved off the atlas";
        EXPECT_EQ(wrong, 0) << "face " << k << " reads other texels";
        wrongFaces += inside && wrong == 0 ? 0 : 1;
    }
    EXPECT_EQ(wrongFaces, 0) << "of " << faces.size() << " faces";
    EXPECT_EQ(reads.wrong, 0) << "texels read wrong";
    EXPECT_EQ(reads.claimedTwice, 0) << "atlas texels read for two texels of the texture";
}

QList<QPolygonF> facesOf(std::initializer_list<std::initializer_list<QPointF>> corners)
{
    QList<QPolygonF> faces;
    for (const auto& face : corners)
        faces.append(QPolygonF(QList<QPointF>(face)));
    return faces;
}

// Random convex faces; face 1's first corner lies on the right side of face 6 (half-way along it), whose
// island (faces 6, 16, 26 and 27) face 1 does not belong to: it makes an island with face 11. On the
// merge grid the corner lies half a unit outside face 6, so the two islands stay apart.
const QList<QPolygonF>& cornerOnANeighboursSide()
{
    static const QList<QPolygonF> faces = facesOf({
        {{199.321, 333.204}, {195.024, 328.754}, {220.906, 305.39}},
        {{88.163, 289.408}, {97, 284}, {99.5, 292}, {93, 296.5}},
        {{150.533, 124.309}, {135.239, 108.501}, {136.438, 105.183}, {161.327, 109.981}},
        {{180.07, 308.223}, {162.059, 300.965}, {174.371, 297.376}, {179.766, 303.407}},
        {{268.721, 266.533}, {268.524, 266.104}, {267.439, 262.835}, {300.813, 250.708}},
        {{288.234, 174.882},
         {283.23, 182.739},
         {282.509, 183.271},
         {260.634, 174.174},
         {260.51, 173.357},
         {266.694, 159.926}},
        {{70, 270}, {87.589, 270.323}, {88.737, 308.493}, {72, 300}},
        {{466.75, 395.89}, {462.778, 396.363}, {462.167, 396.259}, {455.973, 390.398}, {471.711, 386.27}},
        {{145.605, 41.664}, {126.444, 19.316}, {129.811, 13.74}, {134.906, 9.916}, {157.718, 18.157}},
        {{112.471, 228.551}, {102.05, 220.919}, {117.248, 214.539}, {118.219, 215.954}},
        {{376.389, 386.462}, {378.162, 377.229}, {392.668, 373.964}},
        {{96, 286}, {108, 281}, {110.5, 295}, {98.5, 293}},
        {{472.847, 163.83}, {462.15, 153.232}, {468.742, 154.991}},
        {{371.763, 402.755}, {383.995, 401.854}, {385.095, 405.33}},
        {{172.098, 299.984}, {175.313, 288.678}, {175.367, 288.784}},
        {{90.143, 222.353},
         {88.624, 224.493},
         {83.545, 227.97},
         {70.009, 224.714},
         {66.769, 214.696},
         {91.751, 215.869}},
        {{60, 262}, {80, 268}, {66, 286}},
        {{396.222, 297.872}, {397.66, 281.99}, {398.208, 282.162}, {399.429, 282.711}},
        {{278.167, 252.597}, {262.469, 236.545}, {277.323, 233.881}, {279.997, 236.168}, {280.605, 236.946}},
        {{457.102, 146.647}, {445.616, 143.514}, {444.015, 141.735}, {467.19, 132.426}},
        {{319.346, 474.938}, {333.885, 470.554}, {336.322, 473.138}},
        {{199.223, 93.356}, {199.074, 93.695}, {190.51, 96.995}, {186.893, 93.326}, {195.002, 84.505}},
        {{375.65, 94.689}, {375.234, 85.846}, {379.971, 83.054}},
        {{31.662, 282.315},
         {13.295, 279.297},
         {13.009, 277.892},
         {13.496, 273.173},
         {13.757, 272.504},
         {15.607, 269.64}},
        {{339.507, 486.554}, {334.681, 491.581}, {327.609, 480.439}, {338.88, 481.704}},
        {{461.664, 222.662}, {459.956, 224.295}, {438.559, 216.873}, {438.221, 213.318}},
        {{58, 292}, {74, 296}, {62, 318}},
        {{50, 276}, {64, 272}, {66, 296}, {52, 300}},
        {{281.161, 103.199},
         {277.831, 107.672},
         {276.958, 107.931},
         {270.755, 103.942},
         {276.528, 97.517},
         {276.775, 97.553}},
        {{498.442, 450.221},
         {498.135, 452.649},
         {486.587, 461.932},
         {477.958, 441.464},
         {495.16, 441.689},
         {495.96, 442.626}},
        {{319.046, 59.362},
         {318.723, 60.149},
         {289.354, 42.86},
         {292.264, 39.87},
         {293.393, 39.036},
         {308.044, 36.837}},
    });
    return faces;
}

TEST(FaceIslands, AFaceWhoseFirstCornerLiesOnAnotherIslandsSideMovesWithItsOwnIsland)
{
    const QList<QPolygonF>& faces = cornerOnANeighboursSide();
    ASSERT_EQ(faces.size(), 31);
    expectEveryFaceKeepsItsTexels(faces);
    // The same faces listed the other way round.
    QList<QPolygonF> reversed = faces;
    std::reverse(reversed.begin(), reversed.end());
    expectEveryFaceKeepsItsTexels(reversed);
}

// Islands in the holes of rings in a column inside a U, and guests in the holes of a lattice of frames
// on a texture of 1,024: each layout comes to the union of the faces as one piece of more outlines and
// holes than one Clipper call takes. Every hole stays a hole, so each island in one is a shape of its
// own, packed apart from the ring around it, and the lattice's guests fit in its holes on an atlas the
// size of the texture. Thin faces that a placeholder a texel wider keeps come to the union as an outline
// and a hole when the growth closes them: C faces whose mouth is under 2 texels and rings drawn as one face
// with a slit, each round an island; their holes stay holes as well.
TEST(FaceIslands, AnIslandInTheHoleOfAnotherIsPackedOnItsOwn)
{
    constexpr int kTexture = 1024;
    constexpr int kLarge = 2048;
    const struct
    {
        const char* name;
        QList<QPolygonF> uvFaces;
        int texture;
        qsizetype shapes;
        QSize atlas; // when it matters
    } cases[] = {
        {"8 rings in a U", vxtest::ringsInAU(8, kTexture), kTexture, 2 * 8 + 1, {}},
        {"40 rings in a U", vxtest::ringsInAU(40, kTexture), kTexture, 2 * 40 + 1, {}},
        {"80 rings in a U", vxtest::ringsInAU(80, kTexture), kTexture, 2 * 80 + 1, {}},
        {"400 framed guests", vxtest::framedLattice(400, kTexture), kTexture, 1 + 400, QSize(kTexture, kTexture)},
        {"400 thin C faces in a U", vxtest::thinFramesInAU(400, 1.0, kLarge), kLarge, 2 * 400 + 1, {}},
        {"400 thin rings with a slit in a U", vxtest::thinFramesInAU(400, 0.0, kLarge), kLarge, 2 * 400 + 1, {}},
        {"64 thin C faces beside 200 islands", vxtest::thinFramesBesideIslands(64, 200, kTexture), kTexture, 1 + 200,
         QSize(512, 512)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPolygonF> faces;
        for (const QPolygonF& uvFace : c.uvFaces) {
            QPolygonF face;
            for (const QPointF& uv : uvFace)
                face.append(QPointF(uv.x() * c.texture, (1.0 - uv.y()) * c.texture));
            faces.append(face);
        }
        Packed packed;
        expectEveryFaceKeepsItsTexels(faces, {c.texture, -1, false, &packed});
        EXPECT_EQ(packed.shapes, c.shapes);
        if (c.atlas.isValid()) {
            EXPECT_EQ(packed.atlas, c.atlas);
        }
    }
}

// The rectangle from (left, top) to (right, bottom) in texels, clockwise on the texture.
QPolygonF rectangleFace(double left, double top, double right, double bottom)
{
    return QPolygonF({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

// A thick rectangular frame with a tab on the inside of its left side, an island whose top-left corner is
// the tab's bottom-right corner (in the frame's hole, touching the hole's outline at that point alone)
// and a face further in the hole: the hole is the frame's, and the island and the face are shapes of their
// own. With `banded`, a U round them and 1,100 squares of 2 texels inside it come to the union as one
// piece of so many paths that it is united in bands.
QList<QPolygonF> tabbedFrame(bool banded)
{
    constexpr double kLeft = 100;
    constexpr double kTop = 100;
    constexpr double kRight = 300;
    constexpr double kBottom = 160;
    constexpr double kWall = 4;
    const QPointF outer[4] = {{kLeft, kTop}, {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}};
    const QPointF inner[4] = {{kLeft + kWall, kTop + kWall},
                              {kRight - kWall, kTop + kWall},
                              {kRight - kWall, kBottom - kWall},
                              {kLeft + kWall, kBottom - kWall}};
    QList<QPolygonF> faces;
    for (int k = 0; k < 4; ++k)
        faces.append(QPolygonF({outer[k], outer[(k + 1) % 4], inner[(k + 1) % 4], inner[k]}));
    faces.append(rectangleFace(104, 130, 120, 134));
    faces.append(rectangleFace(120, 134, 125, 139));
    faces.append(rectangleFace(150, 112, 270, 124));
    if (!banded)
        return faces;
    faces.append(QPolygonF({{60, 60}, {64, 60}, {64, 240}, {356, 240}, {356, 60}, {360, 60}, {360, 244}, {60, 244}}));
    for (int k = 0; k < 1100; ++k) {
        const int row = k / 70;
        const double x = 70 + 4.0 * (k % 70);
        const double y = 170 + 4.0 * row;
        faces.append(rectangleFace(x, y, x + 2, y + 2));
    }
    return faces;
}

// The tabbed frame alone or banded, at a mesh distance.
struct TabbedFrame
{
    const char* name;
    bool banded;
    int meshDistance;
};

class TabbedFrames : public ::testing::TestWithParam<TabbedFrame>
{
};

TEST_P(TabbedFrames, AnIslandTouchingTheHoleAroundItAtACornerLeavesTheHoleToTheFrame)
{
    expectEveryFaceKeepsItsTexels(tabbedFrame(GetParam().banded), {1024, GetParam().meshDistance, true, nullptr});
}

const TabbedFrame kTabbedFrames[] = {
    {"alone_0", false, 0}, {"alone_1", false, 1}, {"alone_8", false, 8},
    {"banded_0", true, 0}, {"banded_1", true, 1}, {"banded_8", true, 8},
};

INSTANTIATE_TEST_SUITE_P(MeshDistances, TabbedFrames, ::testing::ValuesIn(kTabbedFrames),
                         [](const ::testing::TestParamInfo<TabbedFrame>& info) { return info.param.name; });

// Random layouts of overlapping thin rings, C faces and squares: every face keeps its texels through
// its moved UVs, and no atlas texel is read for two texels of the texture, whatever holes, islands in them
// and corners touching other outlines the union makes of them. In each of these layouts a hole was once
// given to an island touching its outline at a corner, and the faces in the hole lost their texels.
class OverlappingRings : public ::testing::TestWithParam<std::uint32_t>
{
};

TEST_P(OverlappingRings, EveryFaceKeepsItsTexels)
{
    constexpr int kTexture = 1024;
    QList<QPolygonF> faces;
    for (const QPolygonF& uvFace : vxtest::overlappingRings(GetParam(), 1500, kTexture)) {
        QPolygonF face;
        for (const QPointF& uv : uvFace)
            face.append(QPointF(uv.x() * kTexture, (1.0 - uv.y()) * kTexture));
        faces.append(face);
    }
    expectEveryFaceKeepsItsTexels(faces, {kTexture, -1, true, nullptr});
}

INSTANTIATE_TEST_SUITE_P(Seeded, OverlappingRings, ::testing::Values(10u, 16u, 18u));

// A generated layout: random convex faces whose corners near one of a few shared lines are moved onto
// it, as in layouts packed tightly by hand or snapped to a grid, so that corners of faces lie on the
// sides of faces of other islands. Corners are moved across the lines, onto them at their texel
// coordinates rounded to a thousandth: on the merge grid a corner on a steep line lies on either side
// of it or on it.
struct SnappedLayout
{
    enum Lines
    {
        Vertical,
        Horizontal,
        Steep
    };
    const char* name;
    std::uint32_t seed;
    int faces;
    Lines lines;
};

void PrintTo(const SnappedLayout& layout, std::ostream* out)
{
    *out << layout.name;
}

// The convex hull of the points, clockwise on screen (y down), without repeated points.
QPolygonF convexHull(QList<QPointF> points)
{
    std::sort(points.begin(), points.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    const auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    QList<QPointF> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype start = hull.size();
        for (const QPointF& p : points) {
            while (hull.size() >= start + 2 && cross(hull.at(hull.size() - 2), hull.last(), p) <= 0)
                hull.removeLast();
            hull.append(p);
        }
        hull.removeLast();
        std::reverse(points.begin(), points.end());
    }
    return QPolygonF(hull);
}

QList<QPolygonF> snappedFaces(const SnappedLayout& layout)
{
    constexpr double kTurn = 6.283185307179586;
    std::mt19937 random(layout.seed);
    // Uniform in [low, high), the same on every standard library.
    const auto uniform = [&random](double low, double high) { return low + (high - low) * (random() / 4294967296.0); };
    // Each line's place across it half-way down (or along) the texture, and its slope.
    std::vector<std::pair<double, double>> lines;
    for (int k = 1; k <= 6; ++k) {
        const double at = std::round((k * kSide / 7.0 + uniform(-20, 20)) * 1000) / 1000;
        lines.emplace_back(at, layout.lines == SnappedLayout::Steep ? uniform(-0.1, 0.1) : 0.0);
    }
    const auto thousandths = [](double value) { return std::round(value * 1000) / 1000; };
    QList<QPolygonF> faces;
    while (faces.size() < layout.faces) {
        const QPointF centre(uniform(16, kSide - 16), uniform(16, kSide - 16));
        const double radius = uniform(3, 12);
        const int corners = 3 + int(uniform(0, 4));
        std::vector<double> angles;
        angles.reserve(size_t(corners));
        for (int k = 0; k < corners; ++k)
            angles.push_back(uniform(0, kTurn));
        std::sort(angles.begin(), angles.end());
        QList<QPointF> points;
        for (const double angle : angles) {
            QPointF p(thousandths(centre.x() + radius * std::cos(angle)),
                      thousandths(centre.y() + radius * std::sin(angle)));
            const bool horizontal = layout.lines == SnappedLayout::Horizontal;
            double& across = horizontal ? p.ry() : p.rx();
            const double along = horizontal ? p.x() : p.y();
            for (const auto& [at, slope] : lines) {
                const double onLine = thousandths(at + slope * (along - kSide / 2.0));
                if (std::abs(across - onLine) < 5)
                    across = onLine;
            }
            points.append(p);
        }
        QPolygonF face = convexHull(points);
        // Any corner may come first, as in a model.
        if (face.size() >= 3)
            std::rotate(face.begin(), face.begin() + qsizetype(uniform(0, double(face.size()))), face.end());
        // Faces of less than a few texels are no part of what this shows.
        double area = 0;
        for (qsizetype k = 0; k < face.size(); ++k)
            area += face.at(k).x() * face.at((k + 1) % face.size()).y()
                    - face.at((k + 1) % face.size()).x() * face.at(k).y();
        if (face.size() >= 3 && std::abs(area) / 2 >= 4)
            faces.append(face);
    }
    return faces;
}

class SnappedLayouts : public ::testing::TestWithParam<SnappedLayout>
{
};

TEST_P(SnappedLayouts, EveryFaceKeepsItsTexels)
{
    expectEveryFaceKeepsItsTexels(snappedFaces(GetParam()));
}

const SnappedLayout kSnappedLayouts[] = {
    {"vertical_1", 1, 900, SnappedLayout::Vertical},     {"vertical_2", 2, 900, SnappedLayout::Vertical},
    {"horizontal_1", 1, 900, SnappedLayout::Horizontal}, {"horizontal_2", 2, 900, SnappedLayout::Horizontal},
    {"steep_1", 1, 900, SnappedLayout::Steep},           {"steep_2", 2, 900, SnappedLayout::Steep},
};

INSTANTIATE_TEST_SUITE_P(Seeded, SnappedLayouts, ::testing::ValuesIn(kSnappedLayouts),
                         [](const ::testing::TestParamInfo<SnappedLayout>& info) { return info.param.name; });

} // namespace

namespace {

// A clockwise triangle on the texture (y down).
QPolygonF clockwiseTriangle(const QPointF& a, const QPointF& b, const QPointF& c)
{
    const bool clockwise = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y()) > 0;
    return clockwise ? QPolygonF({a, b, c}) : QPolygonF({a, c, b});
}

// A board of 4 x 4 squares of 10 texels at (100, 100) without the squares (1, 1) and (2, 2), whose holes
// meet at (120, 120), and a triangle island touching that corner from inside each hole: the board's faces,
// then the islands.
QList<QPolygonF> checkerBoard()
{
    QList<QPolygonF> faces;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (row == column && (row == 1 || row == 2))
                continue;
            const double x = 100 + 10.0 * column;
            const double y = 100 + 10.0 * row;
            faces.append(rectangleFace(x, y, x + 10, y + 10));
        }
    }
    faces.append(clockwiseTriangle({120, 120}, {114, 117}, {117, 114}));
    faces.append(clockwiseTriangle({120, 120}, {126, 123}, {123, 126}));
    return faces;
}

// The checker board at a mesh distance, in one model or with the islands in a second one.
struct CheckerBoard
{
    const char* name;
    int meshDistance;
    bool islandsApart;
};

class CheckerBoards : public ::testing::TestWithParam<CheckerBoard>
{
};

TEST_P(CheckerBoards, IslandsOfTwoHolesMeetingAtACornerKeepTheirTexels)
{
    const QList<QPolygonF> faces = checkerBoard();
    expectEveryFaceKeepsItsTexels(
        faces, {1024, GetParam().meshDistance, true, nullptr, GetParam().islandsApart ? int(faces.size()) - 2 : -1});
}

const CheckerBoard kCheckerBoards[] = {
    {"one_model_0", 0, false},
    {"one_model_8", 8, false},
    {"two_models_0", 0, true},
    {"two_models_8", 8, true},
};

INSTANTIATE_TEST_SUITE_P(MeshDistances, CheckerBoards, ::testing::ValuesIn(kCheckerBoards),
                         [](const ::testing::TestParamInfo<CheckerBoard>& info) { return info.param.name; });

// A frame of 30 texels round a hole of 10, a kite from the hole's top-left corner to its bottom-right one,
// and triangles beside the kite at those corners: nine faces, packed in a sample of their orders.
TEST(FaceIslands, AKiteTouchingTwoCornersOfItsHoleKeepsItsTexelsInAnyOrderOfTheFaces)
{
    QList<QPolygonF> faces;
    const QPointF outer[4] = {{100, 100}, {130, 100}, {130, 130}, {100, 130}};
    const QPointF inner[4] = {{110, 110}, {120, 110}, {120, 120}, {110, 120}};
    for (int k = 0; k < 4; ++k)
        faces.append(QPolygonF({outer[k], outer[(k + 1) % 4], inner[(k + 1) % 4], inner[k]}));
    faces.append(QPolygonF({{110, 110}, {117, 113}, {120, 120}, {113, 117}}));
    faces.append(clockwiseTriangle({110, 110}, {115, 110}, {115, 111}));
    faces.append(clockwiseTriangle({110, 110}, {111, 115}, {110, 115}));
    faces.append(clockwiseTriangle({120, 120}, {115, 120}, {115, 119}));
    faces.append(clockwiseTriangle({120, 120}, {120, 115}, {119, 115}));
    std::mt19937 random(181);
    for (int round = 0; round < 12; ++round) {
        std::shuffle(faces.begin(), faces.end(), random);
        SCOPED_TRACE(round);
        expectEveryFaceKeepsItsTexels(faces, {1024, 0, true, nullptr});
    }
}

// Random boards whose holes meet at corners, with triangle islands touching the holes' corners from inside
// (vxtest::cornerTouchingHoles): in each an island of one hole was once joined with the hole of another.
class CornerTouchingHoles : public ::testing::TestWithParam<std::uint32_t>
{
};

TEST_P(CornerTouchingHoles, EveryFaceKeepsItsTexels)
{
    expectEveryFaceKeepsItsTexels(vxtest::cornerTouchingHoles(GetParam(), 6, 10), {1024, 0, true, nullptr});
}

INSTANTIATE_TEST_SUITE_P(Seeded, CornerTouchingHoles, ::testing::Values(4u, 5u, 21u, 284u));

} // namespace
