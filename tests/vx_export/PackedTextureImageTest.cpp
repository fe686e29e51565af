// Atlas images: the turned, masked texel copy, the background and extrusion around the shapes, the
// alpha rules and the write.
#include "ExportTestSupport.h"
#include "PolygonModel.h"

#include "export/PackedTextureImage.h"
#include "model/project/OutputSettings.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/GQImageEnhancements.h"
#include "qel_tools/image/ImageLoader.h"
#include "shapes/PolyShape.h"
#include "shapes/PolygonsToShapes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vx;

namespace {

// Every pixel distinct and opaque.
QImage numberedImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7 + 3, y * 11 + 5, (x * y) & 0xff, 255));
    return image;
}

QImage filledImage(const QSize& size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A shape covering the pixel rectangle of a texture of `textureSide` pixels, in grid units.
PolyShape pixelRectShape(const QRect& pixels, int textureSide)
{
    const int unit = PolygonsToShapes::integerScaleFactor() / textureSide;
    GPolygon outer;
    outer << QPoint(pixels.left() * unit, pixels.top() * unit)
          << QPoint((pixels.right() + 1) * unit, pixels.top() * unit)
          << QPoint((pixels.right() + 1) * unit, (pixels.bottom() + 1) * unit)
          << QPoint(pixels.left() * unit, (pixels.bottom() + 1) * unit);
    return PolyShape(ShapeWithHoles(outer, {}, QSize(textureSide, textureSide)), {});
}

TextureTypeSizeRatio typeRatio(const QString& type, int side, int sheetSide)
{
    TextureTypeSizeRatio ratio(type, QSize(side, side));
    ratio.setLargestTextureSize(QSize(sheetSide, sheetSide));
    return ratio;
}

struct TurnCase
{
    int angle;
    QPoint topLeft; // of the turned 10 x 5 block, placed at (20, 20)
};

class ShapeTurns : public ::testing::TestWithParam<TurnCase>
{
};

// The texels of a 10 x 5 block land as the block turned by the image toolbox's own quarter turns, at
// the place the pixel-area turn about the texture origin gives; nothing else is touched.
TEST_P(ShapeTurns, CopyIsTheTurnedBlockOfTexels)
{
    const TurnCase c = GetParam();
    const QImage source = numberedImage(QSize(16, 16));
    const QRect block(1, 2, 10, 5);
    PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 40, 40));
    atlas.copyShapeImage(source, pixelRectShape(block, 16), QPoint(20, 20), c.angle);

    QImage expected = source.copy(block);
    if (c.angle == 90)
        expected = GQImageEnhancements::rotateCW(expected);
    else if (c.angle == 180)
        expected = GQImageEnhancements::rotate180(expected);
    else if (c.angle == 270)
        expected = GQImageEnhancements::rotateCCW(expected);
    const QRect region(c.topLeft, expected.size());

    const QImage texture = atlas.texture();
    const QImage coverage = atlas.coverage();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (region.contains(x, y)) {
                ASSERT_EQ(texture.pixel(x, y), expected.pixel(x - region.left(), y - region.top())) << x << "," << y;
                ASSERT_EQ(qAlpha(coverage.pixel(x, y)), 255) << x << "," << y;
            } else {
                ASSERT_EQ(texture.pixel(x, y), 0u) << x << "," << y;
                ASSERT_EQ(coverage.pixel(x, y), 0u) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, ShapeTurns,
                         ::testing::Values(TurnCase{0, QPoint(21, 22)}, TurnCase{90, QPoint(13, 21)},
                                           TurnCase{180, QPoint(9, 13)}, TurnCase{270, QPoint(22, 9)}));

// Textures decode to many formats (one bit, grey, a palette, RGB32); the copy reads each in its own
// format, row by row, and gives what the texture converted to ARGB32 would give.
TEST(PackedTextureImage, EveryDecodedFormatCopiesItsArgbTexels)
{
    const QImage argb = numberedImage(QSize(16, 16));
    const QImage::Format formats[] = {QImage::Format_Mono,  QImage::Format_Grayscale8, QImage::Format_Indexed8,
                                      QImage::Format_RGB32, QImage::Format_RGB888,     QImage::Format_ARGB32};
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(int(format));
        const QImage source = argb.convertToFormat(format);
        const QImage expected = source.convertToFormat(QImage::Format_ARGB32);
        // The whole texture, and a block whose columns start inside a byte of a one-bit row.
        for (const QRect& block : {QRect(0, 0, 16, 16), QRect(3, 2, 9, 7)}) {
            PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 32, 32));
            atlas.copyShapeImage(source, pixelRectShape(block, 16), QPoint(8, 8), 0);
            const QImage texture = atlas.texture();
            for (int y = block.top(); y <= block.bottom(); ++y)
                for (int x = block.left(); x <= block.right(); ++x)
                    ASSERT_EQ(texture.pixel(x + 8, y + 8), expected.pixel(x, y)) << x << "," << y;
        }
        EXPECT_EQ(PackedTextureImage::hasTransparentPixels(source), false);
    }
}

TEST(PackedTextureImage, TurnedBlockMatchesTheWorkedExample)
{
    // Mask over source pixels (0, 0) .. (9, 4), angle 90, position (20, 0): atlas x 15 .. 19, y 0 .. 9.
    const QImage source = numberedImage(QSize(16, 16));
    PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 32, 32));
    atlas.copyShapeImage(source, pixelRectShape(QRect(0, 0, 10, 5), 16), QPoint(20, 0), 90);
    EXPECT_EQ(atlas.texture().pixel(19, 0), source.pixel(0, 0));
    EXPECT_EQ(atlas.texture().pixel(15, 9), source.pixel(9, 4));
}

TEST(PackedTextureImage, MaskBeyondTheSourceRepeatsBorderTexels)
{
    const QImage source = numberedImage(QSize(4, 4));
    QImage mask(6, 6, QImage::Format_Alpha8);
    mask.fill(Qt::black);
    QImage target = filledImage(QSize(8, 8), 0);
    PackedTextureImage::paintImageOnImage(source, QPoint(-1, -1), mask, target, QPoint(-1, -1), 0, QPoint(1, 1));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(target.pixel(x, y), source.pixel(std::clamp(x - 1, 0, 3), std::clamp(y - 1, 0, 3)))
                << x << "," << y;
    EXPECT_EQ(target.pixel(6, 6), 0u);
}

TEST(PackedTextureImage, MaskAlphaDecidesWhatIsCopiedAndTheCoverageKeepsIt)
{
    const QImage source = filledImage(QSize(4, 1), qRgba(10, 20, 30, 40));
    QImage mask(4, 1, QImage::Format_Alpha8);
    const uchar alphas[4] = {0, 1, 128, 255};
    for (int x = 0; x < 4; ++x)
        mask.scanLine(0)[x] = alphas[x];
    QImage target = filledImage(QSize(4, 1), qRgba(1, 2, 3, 4));
    QImage coverage = filledImage(QSize(4, 1), 0);
    PackedTextureImage::paintImageOnImage(source, QPoint(0, 0), mask, target, QPoint(0, 0), 0, QPoint(0, 0));
    PackedTextureImage::paintImageOnImage(mask, QPoint(0, 0), mask, coverage, QPoint(0, 0), 0, QPoint(0, 0));
    EXPECT_EQ(target.pixel(0, 0), qRgba(1, 2, 3, 4));
    for (int x = 1; x < 4; ++x) {
        EXPECT_EQ(target.pixel(x, 0), qRgba(10, 20, 30, 40)) << x; // replaced as it is, no blending
        EXPECT_EQ(coverage.pixel(x, 0), qRgba(0, 0, 0, alphas[x])) << x;
    }
    EXPECT_EQ(coverage.pixel(0, 0), 0u);

    // Other angles paint nothing.
    QImage untouched = filledImage(QSize(4, 1), 0);
    PackedTextureImage::paintImageOnImage(source, QPoint(0, 0), mask, untouched, QPoint(0, 0), 45, QPoint(0, 0));
    EXPECT_EQ(untouched, filledImage(QSize(4, 1), 0));
}

TEST(PackedTextureImage, TransparentPixelsAreFound)
{
    EXPECT_FALSE(PackedTextureImage::hasTransparentPixels(QImage()));
    QImage image = filledImage(QSize(5, 5), qRgba(1, 2, 3, 255));
    EXPECT_FALSE(PackedTextureImage::hasTransparentPixels(image));
    image.setPixel(4, 4, qRgba(1, 2, 3, 254));
    EXPECT_TRUE(PackedTextureImage::hasTransparentPixels(image));
    EXPECT_FALSE(PackedTextureImage::hasTransparentPixels(image.convertToFormat(QImage::Format_RGB32)));
}

struct FillCase
{
    const char* type;
    int side;      // of this type's atlas
    int sheetSide; // the sheet's size, so the size ratio is side / sheetSide
    int meshDistance;
    int radius; // expected extrusion in this type's pixels
    QRgb background;
};

class Extrusion : public ::testing::TestWithParam<FillCase>
{
};

// A block of opaque texels is extruded by the radius and the rest shows the type's background; with
// only opaque sources the atlas is saved without alpha.
TEST_P(Extrusion, RadiusAndBackground)
{
    const FillCase c = GetParam();
    Project project;
    OutputSettings* settings = project.outputSettings();
    settings->setMeshDistance(c.meshDistance);

    const QRgb colour = qRgba(200, 10, 10, 255);
    const QImage source = filledImage(QSize(c.side, c.side), colour);
    PackedTextureImage atlas(typeRatio(QString::fromLatin1(c.type), c.side, c.sheetSide));
    // A block of 4 x 4 texels at (4, 4) of the texture, copied unturned to the same place.
    atlas.copyShapeImage(source, pixelRectShape(QRect(4, 4, 4, 4), c.side), QPoint(0, 0), 0);
    atlas.postprocessTexture(settings);

    const QImage texture = atlas.texture();
    EXPECT_FALSE(texture.hasAlphaChannel());
    const int edge = 7; // last column of the block
    for (int d = 1; d <= c.radius; ++d)
        EXPECT_EQ(texture.pixel(edge + d, 5), colour) << "distance " << d;
    EXPECT_EQ(texture.pixel(edge + c.radius + 1, 5), c.background | 0xff000000u);
    EXPECT_EQ(texture.pixel(c.side - 1, c.side - 1), c.background | 0xff000000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extrusion,
    ::testing::Values(FillCase{"BaseColor", 32, 64, 2, 1, 0x000000}, FillCase{"BaseColor", 32, 32, 3, 2, 0x000000},
                      FillCase{"BaseColor", 32, 32, 0, 0, 0x000000}, FillCase{"BaseColor", 32, 128, 1, 1, 0x000000},
                      FillCase{"BaseColor", 32, 32, 16, 8, 0x000000}, FillCase{"NormalMap", 32, 32, 4, 2, 0x7F7FFF},
                      FillCase{"normalmap", 32, 32, 4, 2, 0x000000}));

// A source texture with one half-transparent pixel anywhere, even outside every shape, keeps the
// alpha channel of the whole atlas.
TEST(PackedTextureImage, TransparentSourcesLeaveTheOutsideTransparentButFilled)
{
    QTemporaryDir dir;
    const QString texturePath = dir.filePath(QStringLiteral("leaf.png"));
    QImage source = filledImage(QSize(32, 32), qRgba(0, 200, 0, 255));
    source.setPixel(31, 31, qRgba(0, 200, 0, 128));
    ASSERT_TRUE(source.save(texturePath));

    Project project;
    OutputSettings* settings = project.outputSettings();
    settings->setMeshDistance(4);
    auto set = QSharedPointer<PolygonSet>::create(
        TextureSet({TextureFileInfo(QStringLiteral("BaseColor"), texturePath, QSize(32, 32))}));
    // No shapes are merged here, so the copy adds none; the flag still comes from the source.
    PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 32, 32));
    atlas.copyShapeImages(set, {});
    EXPECT_TRUE(atlas.hasSourceTransparency());
    atlas.copyShapeImage(source, pixelRectShape(QRect(4, 4, 4, 4), 32), QPoint(0, 0), 0);
    atlas.postprocessTexture(settings);

    const QImage texture = atlas.texture();
    ASSERT_TRUE(texture.hasAlphaChannel());
    EXPECT_EQ(texture.pixel(5, 5), qRgba(0, 200, 0, 255)); // under the shape
    EXPECT_EQ(texture.pixel(9, 5), qRgba(0, 200, 0, 0));   // extruded colour, transparent
    EXPECT_EQ(texture.pixel(20, 20), qRgba(0, 0, 0, 0));   // beyond the fill
}

TEST(PackedTextureImage, UnreadableSourceTextureIsAnErrorNamingIt)
{
    auto set = QSharedPointer<PolygonSet>::create(TextureSet(
        {TextureFileInfo(QStringLiteral("BaseColor"), QStringLiteral("/nonexistent/albedo.png"), QSize(32, 32))}));
    PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 32, 32));
    try {
        atlas.copyShapeImages(set, {});
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.toString().contains(QStringLiteral("/nonexistent/albedo.png")));
    }
    // A set without this type adds nothing and reads nothing.
    PackedTextureImage normals(typeRatio(QStringLiteral("NormalMap"), 32, 32));
    EXPECT_NO_THROW(normals.copyShapeImages(set, {}));
}

// A face from texel (4, 4) to (12, 12) of a texture of 32, moved by a shape of a pixel rectangle: a mask
// that leaves out a texel wholly inside the face fails the copy, naming the face, its mesh and model and
// the texture, where a shape that holds the face copies it.
TEST(PackedTextureImage, ATexelOfAFaceOutsideItsShapesMaskIsAnErrorNamingModelAndTexture)
{
    QTemporaryDir dir;
    const QPolygonF face({{4, 4}, {12, 4}, {12, 12}, {4, 12}});
    const QString modelPath = vxtest::writePolygonModel(dir.path(), QStringLiteral("faces"),
                                                        {vxtest::uvOfTexels(face, 32)}, 32);
    ASSERT_FALSE(modelPath.isEmpty());
    Project project;
    const QSharedPointer<GraphicsModelFile> model = exporttest::loadModel(project, modelPath);
    ASSERT_TRUE(model);
    const QList<Mesh*> meshes = model->scene()->meshes();
    ASSERT_EQ(meshes.size(), 1);
    Mesh* mesh = meshes.first();
    const QList<PolygonList*> lists = mesh->polygonLists();
    ASSERT_EQ(lists.size(), 1);
    PolygonList* list = lists.first();
    const QString texture = dir.filePath(QStringLiteral("faces.png"));
    auto set = QSharedPointer<PolygonSet>::create(
        TextureSet({TextureFileInfo(QStringLiteral("BaseColor"), texture, QSize(32, 32))}));
    const struct
    {
        const char* name;
        QRect pixels;
        QPoint leftOut; // none when null
    } cases[] = {
        {"the face's own", QRect(4, 4, 8, 8), {}},
        {"larger", QRect(2, 2, 20, 20), {}},
        {"its left half", QRect(4, 4, 4, 8), QPoint(8, 4)},
        {"beside it", QRect(20, 4, 8, 8), QPoint(4, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set->setPolyShapes({PolyShape(pixelRectShape(c.pixels, 32).shape(), {PolygonSubList(list, {0})})});
        PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 32, 32));
        const QList<ShapePlacement> placements{ShapePlacement(0, 0, 1, 1, 0)};
        if (c.leftOut.isNull()) {
            EXPECT_NO_THROW(atlas.copyShapeImages(set, placements));
            continue;
        }
        try {
            atlas.copyShapeImages(set, placements);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.toString(),
                      QStringLiteral("Failed to copy every texel of face 0 of mesh '%1' in %2 from texture file %3: "
                                     "texel (%4, %5) lies outside the shape that moves the face")
                          .arg(mesh->name(), TerminalText::shownName(modelPath), texture,
                               QString::number(c.leftOut.x()), QString::number(c.leftOut.y())));
        }
    }
}

// Each material of a mesh has a list of its own: a face left out is named by its index in the mesh, as
// its place in its material's list names a face of the other material.
TEST(PackedTextureImage, AFaceLeftOutOfAMeshOfTwoMaterialsIsNamedByItsIndexInTheMesh)
{
    QTemporaryDir dir;
    const QList<QPolygonF> faces{QPolygonF({{4, 4}, {12, 4}, {12, 12}, {4, 12}}),
                                 QPolygonF({{4, 20}, {12, 20}, {12, 28}, {4, 28}}),
                                 QPolygonF({{20, 4}, {28, 4}, {28, 12}, {20, 12}})};
    QList<QPolygonF> uvs;
    for (const QPolygonF& face : faces)
        uvs.append(vxtest::uvOfTexels(face, 32));
    const QString modelPath = vxtest::writePolygonModel(dir.path(), QStringLiteral("faces"), uvs, 32, QImage(),
                                                        {1, 0, 1});
    ASSERT_FALSE(modelPath.isEmpty());
    Project project;
    const QSharedPointer<GraphicsModelFile> model = exporttest::loadModel(project, modelPath);
    ASSERT_TRUE(model);
    const QList<Mesh*> meshes = model->scene()->meshes();
    ASSERT_EQ(meshes.size(), 1);
    const QList<PolygonList*> lists = meshes.first()->polygonLists();
    ASSERT_EQ(lists.size(), 2);
    PolygonList* second = lists.at(1);
    ASSERT_EQ(second->polygons().size(), 2);
    const QString texture = dir.filePath(QStringLiteral("faces.png"));
    auto set = QSharedPointer<PolygonSet>::create(
        TextureSet({TextureFileInfo(QStringLiteral("BaseColor"), texture, QSize(32, 32))}));
    // The shape holds the first face of the list only.
    set->setPolyShapes({PolyShape(pixelRectShape(QRect(4, 4, 8, 8), 32).shape(), {PolygonSubList(second, {0, 1})})});
    PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 32, 32));
    try {
        atlas.copyShapeImages(set, {ShapePlacement(0, 0, 1, 1, 0)});
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.toString(),
                  QStringLiteral("Failed to copy every texel of face 2 of mesh '%1' in %2 from texture file %3: "
                                 "texel (20, 4) lies outside the shape that moves the face")
                      .arg(meshes.first()->name(), TerminalText::shownName(modelPath), texture));
    }
}

TEST(PackedTextureImage, FailedWriteIsAFileErrorAndLeavesNoFile)
{
    QTemporaryDir dir;
    Project project;
    OutputSettings* settings = project.outputSettings();
    // A folder where the file should go: the write cannot replace it.
    const QString blocked = dir.filePath(QStringLiteral("textures/000-BaseColor.png"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 16, 16));
    try {
        atlas.saveTexture(blocked, settings);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), blocked);
        EXPECT_EQ(error.toString(), blocked + QStringLiteral(": Failed to save texture file: Is a directory"));
    }
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("textures"))).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A file where a folder should go.
    const QString file = dir.filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    PackedTextureImage second(typeRatio(QStringLiteral("BaseColor"), 16, 16));
    EXPECT_THROW(second.saveTexture(file + QStringLiteral("/textures/000-BaseColor.png"), settings), FileError);
}

TEST(PackedTextureImage, WritesTheConfiguredFormat)
{
    QTemporaryDir dir;
    Project project;
    OutputSettings* settings = project.outputSettings();
    for (const QString& format :
         {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tga")}) {
        settings->setImageFormat(format);
        const QString path = dir.filePath(QStringLiteral("out/000-BaseColor.") + format);
        PackedTextureImage atlas(typeRatio(QStringLiteral("BaseColor"), 16, 8));
        atlas.saveTexture(path, settings);
        const QImage written = QtUniversalImageLoader::loadImage(path);
        EXPECT_EQ(written.size(), QSize(16, 16)) << format.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
    }
}

} // namespace
