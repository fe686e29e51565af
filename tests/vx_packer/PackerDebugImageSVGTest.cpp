/*
 * Checks the SVG text that a debug image writes, by comparing saved files with literal strings.
 * Drawing calls build up content in an image, a helper saves it to a temporary file and reads it
 * back, and the tests match the result character by character or count its elements. The expected
 * text assumes a 40 by 30 image, so the header constant and the constructor arguments have to
 * change together.
 */
#include "packer/PackerDebugImageSVG.h"

#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

using namespace vx;

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives. It makes failed comparisons print readable text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace {

const char* const kHeader = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 30\">\n"
                            "<rect width='40' height='30' fill='black'/>";

// The file is read before the temporary directory goes out of scope and deletes it. EXPECT is used
// because ASSERT cannot return from a function with a result; if opening fails, the text comes
// back empty and the caller's comparison fails too.
QString saved(const PackerDebugImageSVG& image)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("picture.svg"));
    image.save(fileName);
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(PackerDebugImageSVG, EmptyPictureHasHeaderBackgroundAndClosingTagOnly)
{
    const PackerDebugImageSVG image(40, 30);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(saved(image), QLatin1String(kHeader) + QStringLiteral("</svg>\n"));
}

TEST(PackerDebugImageSVG, ElementsAndGroups)
{
    const GPolygon outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Reversing makes the hole run against the outer square, so its points are expected in the
    // order 2 4, 4 4, 4 2, 2 2.
    const GPolygon hole = GPolygon{{2, 2}, {4, 2}, {4, 4}, {2, 4}}.reversed();
    const QString green = QStringLiteral("style=\"stroke:rgba(0,255,0,1);fill:rgba(0,255,0,0.5)\"/>\n");
    const QString red = QStringLiteral("style=\"stroke:rgba(255,0,0,1);fill:rgba(255,0,0,0.5)\"/>\n");
    const QString blue = QStringLiteral("style=\"stroke:rgba(0,0,255,1);fill:rgba(0,0,255,0.5)\"/>\n");
    const QString square = QStringLiteral("<polygon points=\"0 0 10 0 10 10 0 10\" ");
    const QString holeElement = QStringLiteral("<polygon points=\"2 4 4 4 4 2 2 2\" ");

    const struct
    {
        const char* name;
        std::function<void(PackerDebugImageSVG&)> draw;
        QString body;
    } cases[] = {
        {"triangle in a given colour",
         [](PackerDebugImageSVG& i) {
             i.drawPolygon(GPolygon{{0, 0}, {10, 0}, {0, 10}}, QColor(Qt::blue));
         },
         QStringLiteral("<polygon points=\"0 0 10 0 0 10\" ") + blue},
        {"shape in automatic colours",
         [&](PackerDebugImageSVG& i) { i.drawShape(ShapeWithHoles(outer, {hole}, QSize(16, 16))); },
         QStringLiteral("<g>\n") + square + green + holeElement + red + QStringLiteral("</g>\n")},
        {"path rounded to whole pixels, halves away from zero",
         [](PackerDebugImageSVG& i) {
             // Path coordinates are 10000 to a pixel: 15000 is 1.5 and becomes 2, 24999 is 2.4999
             // and becomes 2, and -15000 becomes -2. The invalid colour selects the automatic one,
             // here green.
             i.drawPath(ClipperLib::Path{{15000, 24999}, {-15000, 0}, {0, 0}}, QColor());
         },
         QStringLiteral("<polygon points=\"2 2 -2 0 0 0\" ") + green},
        {"paths without id",
         [](PackerDebugImageSVG& i) {
             i.drawPaths(ClipperLib::Paths{{{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}}, QColor(), QString());
         },
         QStringLiteral("<g>\n") + square + green + QStringLiteral("</g>\n")},
        {"polygons with id",
         [&](PackerDebugImageSVG& i) {
             // A given colour applies to the hole as well, which would be red in automatic
             // colours.
             i.drawPolygons({outer, hole}, QColor(Qt::blue), QStringLiteral("free"));
         },
         QStringLiteral("<g id='free'>\n") + square + blue + holeElement + blue + QStringLiteral("</g>\n")},
        {"shapes with id",
         [&](PackerDebugImageSVG& i) {
             i.drawShapes(ShapeList({ShapeWithHoles(outer, {}, QSize(16, 16))}), QStringLiteral("s"));
         },
         QStringLiteral("<g id='s'>\n<g>\n") + square + green + QStringLiteral("</g>\n</g>\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackerDebugImageSVG image(40, 30);
        c.draw(image);
        EXPECT_FALSE(image.isEmpty());
        EXPECT_EQ(saved(image), QLatin1String(kHeader) + c.body + QStringLiteral("</svg>\n"));
    }
}

TEST(PackerDebugImageSVG, DrawingContinuesAfterASaveAndAFailedSaveChangesNothing)
{
    PackerDebugImageSVG image(40, 30);
    image.drawPolygon(GPolygon{{0, 0}, {10, 0}, {0, 10}}, QColor(Qt::blue));
    // Saving must leave the content open for more drawing: the second save has to hold both
    // polygons.
    EXPECT_EQ(saved(image).count(QStringLiteral("<polygon")), 1);
    image.drawPolygon(GPolygon{{0, 0}, {10, 0}, {0, 10}}, QColor(Qt::blue));
    EXPECT_EQ(saved(image).count(QStringLiteral("<polygon")), 2);

    QTemporaryDir dir;
    // The parent folders do not exist, so the file cannot be created.
    const QString target = dir.filePath(QStringLiteral("no/such/folder/picture.svg"));
    try {
        image.save(target);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("Failed to write ") + target);
    }
    EXPECT_EQ(saved(image).count(QStringLiteral("<polygon")), 2);

    image.clear();
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(saved(image), QLatin1String(kHeader) + QStringLiteral("</svg>\n"));
}

} // namespace
