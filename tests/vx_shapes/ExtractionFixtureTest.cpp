// Shape extraction end to end on the FBX fixtures: every texture set's pixel shapes cover every texel
// its UV polygons touch, and every polygon moves with exactly one shape.
#include "shapes/PolygonsToShapes.h"

#include "ShapeTestSupport.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Grid units along one side of the texture, so a texel is 1024 units wide on a side of 1024
// texels.
constexpr int kGrid = 1 << 20;

// The texture set of a material, as the size of its smallest readable texture (1024 when none is).
QSize textureSize(Material* material)
{
    // Starts out invalid, so the first readable texture is taken whatever its size; later ones
    // replace it only with a smaller area.
    QSize smallest;
    for (const QString& type : material->textureTypes()) {
        Texture* texture = material->textureByType(type);
        if (!texture)
            continue;
        // A texture that cannot be read is passed over and the others decide.
        try {
            const QSize size = texture->textureSize();
            if (size.width() > 0 && size.height() > 0
                && (!smallest.isValid() || size.width() * size.height() < smallest.width() * smallest.height()))
                smallest = size;
        } catch (const Error&) {
        }
    }
    // Each side is limited by itself: 4096 x 1024 becomes 2048 x 1024. This keeps the masks small,
    // and the UVs are scaled for each axis, so they still fit.
    return smallest.isValid() ? smallest.boundedTo(QSize(2048, 2048)) : QSize(1024, 1024);
}

// Alpha8 holds one byte a pixel, which lets checkSet() read coverage straight from the scan lines.
// A new QImage is uninitialised, so it must be filled.
QImage blankMask(const QSize& size)
{
    QImage image(size, QImage::Format_Alpha8);
    image.fill(Qt::transparent);
    return image;
}

// Merges the polygons, counts how often each is listed, then paints the input polygons and the
// resulting shapes into two masks and compares them texel by texel.
void checkSet(const QString& name, const QList<PolygonList*>& lists, const QSize& size)
{
    SCOPED_TRACE(name.toStdString());
    PolygonsToShapes merger;
    // The distance is one texel of the shorter side in grid units: 1024 for a texture of 2048 x
    // 1024.
    const QList<PolyShape> shapes = merger.merge(lists, kGrid / std::min(size.width(), size.height()));

    // Every polygon is listed in exactly one shape.
    QMap<std::pair<PolygonList*, int>, int> listed;
    for (const PolyShape& shape : shapes)
        for (const PolygonSubList& subList : shape.polygonLists())
            for (int index : subList.polygonIndices())
                ++listed[{subList.polygonList(), index}];
    // Walks the input rather than the result, so a polygon that was lost shows up as 0 and one
    // listed twice as 2.
    for (PolygonList* list : lists)
        for (int i = 0; i < list->polygons().size(); ++i)
            EXPECT_EQ(listed.value({list, i}), 1) << "polygon " << i;

    QImage touched = blankMask(size);
    {
        // The painter lives in a block of its own so that it has finished before the image is
        // read.
        QPainter painter(&touched);
        // With antialiasing a texel that is only partly touched gets an alpha above zero as well;
        // without it thin slivers would go unnoticed.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (PolygonList* list : lists) {
            for (const QPolygonF& polygon : list->polygons()) {
                QPolygonF pixels;
                for (const QPointF& uv : polygon)
                    pixels.append(QPointF(uv.x() * size.width(), uv.y() * size.height()));
                painter.drawPolygon(pixels);
            }
        }
    }
    QImage covered = blankMask(size);
    {
        QPainter painter(&covered);
        for (const PolyShape& shape : shapes) {
            const ShapeWithHoles pixels = shape.pixelShape(size, 10);
            QPainterPath path;
            // Inside a hole a point is enclosed twice, by outline and hole, so the odd-even rule
            // leaves it unpainted.
            path.setFillRule(Qt::OddEvenFill);
            path.addPolygon(QPolygonF(pixels.polygon()));
            for (const GPolygon& hole : pixels.holeList())
                path.addPolygon(QPolygonF(hole));
            painter.fillPath(path, Qt::black);
        }
    }
    int missed = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* t = touched.constScanLine(y);
        const uchar* c = covered.constScanLine(y);
        // The counter is reached only for a real miss. The first five are reported one by one, the
        // rest only counted, so a bad shape does not flood the log.
        for (int x = 0; x < size.width(); ++x)
            if (t[x] > 0 && c[x] == 0 && missed++ < 5)
                ADD_FAILURE() << "texel " << x << "," << y << " touched (" << int(t[x]) << ") but not covered";
    }
    EXPECT_EQ(missed, 0);
}

} // namespace

TEST(ExtractionFixtures, ShapesCoverEveryTouchedTexelAndListEachPolygonOnce)
{
    const int sets = shapetest::forEachFixtureTextureSet(
        [](const QString& path, Material* material, const QList<PolygonList*>& lists) {
            checkSet(QFileInfo(path).fileName() + QStringLiteral(":") + material->name(), lists, textureSize(material));
        });
    // Without this the test would pass if no fixture were found, having checked nothing.
    EXPECT_GT(sets, 10);
}
