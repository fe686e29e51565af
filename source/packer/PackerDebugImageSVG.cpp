/*
 * Turns geometry into SVG text that gathers in one string, mBody, until save() wraps it in a
 * header sized by the constructor's width and height. The polygon, path and shape calls all end in
 * addPolygon, which appends one element; the list and shape calls put an opening and a closing
 * group tag around theirs. Elements are only ever appended, so later ones paint over earlier ones.
 */
#include "packer/PackerDebugImageSVG.h"

#include "geometry/ClipperHelper.h"
#include "qel_tools/core/Error.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace vx {

namespace {

// The alpha is text so that it reaches the style exactly as written: pure red with "0.5" gives
// rgba(255,0,0,0.5).
QString rgba(const QColor& color, const char* alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
             QLatin1String(alpha));
}

} // namespace

PackerDebugImageSVG::PackerDebugImageSVG(int width, int height)
    : mWidth(width)
    , mHeight(height)
{
}

void PackerDebugImageSVG::addPolygon(const GPolygon& polygon, QColor color)
{
    if (!color.isValid())
        color = polygon.isClockwise() ? QColor(Qt::green) : QColor(Qt::red);

    QString points;
    // The space goes in front of every point but the first, so (1,2) and (3,4) become "1 2 3 4".
    for (const QPoint& p : polygon) {
        if (!points.isEmpty())
            points += QLatin1Char(' ');
        points += QString::number(p.x()) + QLatin1Char(' ') + QString::number(p.y());
    }
    mBody += QStringLiteral("<polygon points=\"%1\" style=\"stroke:%2;fill:%3\"/>\n")
                 .arg(points, rgba(color, "1"), rgba(color, "0.5"));
}

void PackerDebugImageSVG::drawPolygon(const GPolygon& polygon, const QColor& color)
{
    addPolygon(polygon, color);
}

void PackerDebugImageSVG::drawPath(const ClipperLib::Path& path, const QColor& color)
{
    addPolygon(ClipperHelper::path2Polygon(path, ClipperHelper::kPixelScale), color);
}

void PackerDebugImageSVG::drawPolygons(const QList<GPolygon>& polygons, const QColor& color, const QString& id)
{
    openGroup(id);
    // An invalid colour is passed on unresolved, so addPolygon picks one per polygon by its own
    // direction.
    for (const GPolygon& polygon : polygons)
        addPolygon(polygon, color);
    closeGroup();
}

void PackerDebugImageSVG::drawPaths(const ClipperLib::Paths& paths, const QColor& color, const QString& id)
{
    openGroup(id);
    for (const ClipperLib::Path& path : paths)
        drawPath(path, color);
    closeGroup();
}

void PackerDebugImageSVG::drawShape(const ShapeWithHoles& shape)
{
    openGroup(QString());
    // The outline goes first so that the half-transparent holes are painted on top of it.
    addPolygon(shape.polygon(), QColor());
    for (const GPolygon& hole : shape.holeList())
        addPolygon(hole, QColor());
    closeGroup();
}

void PackerDebugImageSVG::drawShapes(const ShapeList& shapes, const QString& id)
{
    openGroup(id);
    for (const ShapeWithHoles& shape : shapes)
        drawShape(shape);
    closeGroup();
}

void PackerDebugImageSVG::clear()
{
    mBody.clear();
}

bool PackerDebugImageSVG::isEmpty() const
{
    // Group tags count as content: drawing an empty list already makes this false.
    return mBody.isEmpty();
}

void PackerDebugImageSVG::save(const QString& fileName) const
{
    // The size is filled in before mBody is joined on, so a percent sign in a group id is not
    // taken for a placeholder.
    const QString text = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\">\n"
                                        "<rect width='%1' height='%2' fill='black'/>")
                             .arg(QString::number(mWidth), QString::number(mHeight))
                         + mBody + QStringLiteral("</svg>\n");
    const QByteArray bytes = text.toUtf8();

    // Written through a temporary file so that a full disk leaves no half picture behind.
    QSaveFile file(fileName);
    // After a short write commit() is not reached, and QSaveFile discards its temporary file on
    // destruction.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QCoreApplication::translate("PackerDebugImageSVG", "Failed to write %1").arg(fileName));
}

void PackerDebugImageSVG::openGroup(const QString& id)
{
    if (id.isEmpty())
        mBody += QStringLiteral("<g>\n");
    else
        mBody += QStringLiteral("<g id='%1'>\n").arg(id);
}

void PackerDebugImageSVG::closeGroup()
{
    mBody += QStringLiteral("</g>\n");
}

} // namespace vx
