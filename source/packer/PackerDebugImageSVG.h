#pragma once

#include "geometry/GPolygon.h"
#include "geometry/ShapeWithHoles.h"

#include <polyclipping/clipper.hpp>

#include <QColor>
#include <QList>
#include <QString>

namespace vx {

// Collects polygons, Clipper paths (packing units) and shapes with holes as SVG polygon elements and
// writes them as one picture on a black background, for looking at the packer's geometry by eye.
//
// An invalid QColor means the automatic colour: green for a clockwise polygon (an outer outline), red
// otherwise (a hole). Outlines are stroked with the colour at full opacity and filled at half opacity.
class PackerDebugImageSVG
{
public:
    PackerDebugImageSVG(int width, int height);

    void addPolygon(const GPolygon& polygon, QColor color);
    void drawPolygon(const GPolygon& polygon, const QColor& color);
    // The path in whole pixels (coordinates divided by the packing scale, halves away from zero).
    void drawPath(const ClipperLib::Path& path, const QColor& color);
    // Groups: "<g id='...'>" or, with an empty id, "<g>".
    void drawPolygons(const QList<GPolygon>& polygons, const QColor& color, const QString& id);
    void drawPaths(const ClipperLib::Paths& paths, const QColor& color, const QString& id);
    void drawShape(const ShapeWithHoles& shape);
    void drawShapes(const ShapeList& shapes, const QString& id);

    void clear();
    bool isEmpty() const;

    // Writes the picture; the drawing is kept, so later saves continue it. Throws Error
    // ("Failed to write <file>") when the file cannot be written; a failed save leaves any earlier
    // file of that name as it was.
    void save(const QString& fileName) const;

private:
    void openGroup(const QString& id);
    void closeGroup();

    int mWidth;
    int mHeight;
    QString mBody;
};

} // namespace vx
