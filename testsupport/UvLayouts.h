#pragma once

// Faces of generated UV layouts, as polygons of (u, v) of the texture, each face a polygon of its own:
// crossing strips (one shape of many holes), slanted strips whose ends reach the texture's border or keep
// off it, a ring whose hole outline has teeth, and islands in the holes of rings and of a lattice of
// frames. Header only: whoever includes it links Qt Gui.
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <cmath>
#include <cstdint>
#include <random>

namespace vxtest {

// Strips one texel wide on a texture of 4,096 texels, half of them across the other half and all turned
// by `degrees` about the texture's centre: one shape of (strips / 2 - 1)^2 holes in UV space.
inline QList<QPolygonF> crossingStrips(int strips, double degrees)
{
    const double texel = 1.0 / 4096;
    const double turn = degrees * M_PI / 180.0;
    const auto turned = [turn](double u, double v) {
        return QPointF(0.5 + (u - 0.5) * std::cos(turn) - (v - 0.5) * std::sin(turn),
                       0.5 + (u - 0.5) * std::sin(turn) + (v - 0.5) * std::cos(turn));
    };
    QList<QPolygonF> faces;
    const int perDirection = strips / 2;
    for (int k = 0; k < perDirection; ++k) {
        // Over the middle 0.7 of the texture, which stays on it turned by any angle.
        const double at = 0.15 + 0.7 * k / perDirection;
        faces.append(
            QPolygonF({turned(0.15, at), turned(0.85, at), turned(0.85, at + texel), turned(0.15, at + texel)}));
        faces.append(
            QPolygonF({turned(at, 0.15), turned(at + texel, 0.15), turned(at + texel, 0.85), turned(at, 0.85)}));
    }
    return faces;
}

// Strips a quarter of a texel wide turned by 30 degrees, half of them across the other half, spread evenly
// over the texture and cut to it: too thin to hold a texel, they are kept by placeholders a texel wide,
// which reach past the texture where the strips' ends lie on its border, so that the merged shape is cut
// to the texture. Kept off the border (`offBorder`), they are cut 4 texels short of it: nearly the same
// strips and holes, with nothing to cut.
inline QList<QPolygonF> slantedStrips(int strips, int texturePixels, bool offBorder = false)
{
    const double texel = 1.0 / texturePixels;
    const double margin = offBorder ? 4 * texel : 0.0;
    const double width = texel / 4;
    const QPolygonF texture(QRectF(margin, margin, 1.0 - 2 * margin, 1.0 - 2 * margin));
    const int perDirection = std::max(1, strips / 2);
    QList<QPolygonF> faces;
    for (const double degrees : {30.0, 120.0}) {
        const double turn = degrees * M_PI / 180.0;
        const QPointF along(std::cos(turn), std::sin(turn));
        const QPointF across(-along.y(), along.x());
        for (int k = 0; k < perDirection; ++k) {
            // Long enough to reach beyond the texture from any offset that meets it.
            const QPointF middle = QPointF(0.5, 0.5) + (double(k) + 0.5 - perDirection / 2.0) / perDirection * across;
            const QPolygonF strip({middle - 0.8 * along, middle + 0.8 * along, middle + 0.8 * along + width * across,
                                   middle - 0.8 * along + width * across});
            QPolygonF face = strip.intersected(texture);
            if (face.size() > 1 && face.first() == face.last())
                face.removeLast();
            if (face.size() >= 3)
                faces.append(face);
        }
    }
    return faces;
}

// A ring of `teeth` segments round the texture's centre, each with a tooth 4 texels deep that points into
// the ring's hole: the hole's outline has four corners per tooth, and every face of the ring lies in the
// hole's box.
inline QList<QPolygonF> toothedRing(int teeth, int texturePixels)
{
    constexpr double inner = 0.35;
    constexpr double outer = 0.42;
    const double depth = 4.0 / texturePixels;
    const auto at = [](double radius, double angle) {
        return QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    };
    QList<QPolygonF> faces;
    for (int i = 0; i < teeth; ++i) {
        const double a0 = 2 * M_PI * i / teeth;
        const double a1 = 2 * M_PI * (i + 1) / teeth;
        faces.append(QPolygonF({at(inner, a0), at(outer, a0), at(outer, a1), at(inner, a1)}));
        const double t0 = a0 + (a1 - a0) / 4;
        const double t1 = a0 + 3 * (a1 - a0) / 4;
        // Reaching half a texel into the segment, so that it joins it whatever the rounding of the chord.
        const double base = inner + 0.5 / texturePixels;
        faces.append(QPolygonF({at(inner - depth, t0), at(base, t0), at(base, t1), at(inner - depth, t1)}));
    }
    return faces;
}

// A polygon of texels (x, y down) in (u, v) of a texture of `texturePixels`.
inline QPolygonF uvOfTexels(const QPolygonF& texels, int texturePixels)
{
    QPolygonF uv;
    for (const QPointF& p : texels)
        uv.append(QPointF(p.x() / texturePixels, 1.0 - p.y() / texturePixels));
    return uv;
}

// The square of `side` texels at (x, y), y down, in (u, v), its corners clockwise on the texture from
// the top left one.
inline QPolygonF squareFace(double x, double y, double side, int texturePixels)
{
    return uvOfTexels(QPolygonF({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}), texturePixels);
}

// The four faces of a square frame of `side` texels at (x, y), its wall `wall` texels thick: top, right,
// bottom and left, each from two outer corners to two inner ones, turning as squareFace does, so that
// neighbouring faces share their slanted edges, and neighbouring frames their outer ones.
inline QList<QPolygonF> frameFaces(double x, double y, double side, double wall, int texturePixels)
{
    const QPointF outer[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    const QPointF inner[4] = {{x + wall, y + wall},
                              {x + side - wall, y + wall},
                              {x + side - wall, y + side - wall},
                              {x + wall, y + side - wall}};
    QList<QPolygonF> faces;
    for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        faces.append(uvOfTexels(QPolygonF({outer[k], outer[next], inner[next], inner[k]}), texturePixels));
    }
    return faces;
}

// The texture that holds `rings` rings in a column inside a U (ringsInAU): 1,024 texels up to 80 rings.
inline int ringsInAUTexture(int rings)
{
    int side = 1024;
    while (side < 12 * rings + 64)
        side *= 2;
    return side;
}

// `rings` rings of 10 texels, one every 12 texels down a column, each with an island of 2 texels in the
// middle of its hole of 6, inside a U-shaped island (one face of eight corners) whose box holds them all:
// 2 * rings + 1 islands, which a union meets as one piece of 3 * rings + 1 outlines and holes.
inline QList<QPolygonF> ringsInAU(int rings, int texturePixels)
{
    QList<QPolygonF> faces;
    for (int k = 0; k < rings; ++k) {
        const double y = 10 + 12.0 * k;
        faces += frameFaces(20, y, 10, 2, texturePixels);
        faces.append(squareFace(24, y + 4, 2, texturePixels));
    }
    const double bottom = 10 + 12.0 * rings;
    faces.append(uvOfTexels(
        QPolygonF({{10, 8}, {14, 8}, {14, bottom}, {36, bottom}, {36, 8}, {40, 8}, {40, bottom + 4}, {10, bottom + 4}}),
        texturePixels));
    return faces;
}

// A square frame of `side` texels at (x, y), its wall a quarter of a texel thick, as one face open at the
// middle of its top side: a thin C whose mouth is `mouth` texels wide, or with a mouth of 0 a thin ring
// drawn with a slit (its outline runs in along the slit, round the hole the other way, and out again).
// At texel resolution the face folds onto itself, so a placeholder a texel wider keeps it; that closes
// a mouth under 2 texels and so comes as an outline and a hole.
inline QPolygonF thinFrameFace(double x, double y, double side, double mouth, int texturePixels)
{
    constexpr double wall = 0.25;
    const double left = x + (side - mouth) / 2;
    const double right = x + (side + mouth) / 2;
    return uvOfTexels(QPolygonF({{right, y},
                                 {x + side, y},
                                 {x + side, y + side},
                                 {x, y + side},
                                 {x, y},
                                 {left, y},
                                 {left, y + wall},
                                 {x + wall, y + wall},
                                 {x + wall, y + side - wall},
                                 {x + side - wall, y + side - wall},
                                 {x + side - wall, y + wall},
                                 {right, y + wall}}),
                      texturePixels);
}

// `frames` thin frames of 10 texels (thinFrameFace, a mouth of `mouth` texels), one every 14 texels in
// rows and columns of a square, each round an island of 2 x 2 texels in its middle, inside a U-shaped
// island whose box holds them all: 2 * frames + 1 islands, which a union meets as one piece.
inline QList<QPolygonF> thinFramesInAU(int frames, double mouth, int texturePixels)
{
    const int perRow = int(std::ceil(std::sqrt(double(frames))));
    QList<QPolygonF> faces;
    for (int k = 0; k < frames; ++k) {
        const int row = k / perRow;
        const double x = 20 + 14.0 * (k % perRow);
        const double y = 10 + 14.0 * row;
        faces.append(thinFrameFace(x, y, 10, mouth, texturePixels));
        faces.append(squareFace(x + 4, y + 4, 2, texturePixels));
    }
    const double right = 20 + 14.0 * perRow + 2;
    const int rows = (frames + perRow - 1) / perRow;
    const double bottom = 10 + 14.0 * rows + 2;
    faces.append(uvOfTexels(QPolygonF({{10, 8},
                                       {14, 8},
                                       {14, bottom},
                                       {right, bottom},
                                       {right, 8},
                                       {right + 4, 8},
                                       {right + 4, bottom + 4},
                                       {10, bottom + 4}}),
                            texturePixels));
    return faces;
}

// `frames` thin C faces of 60 texels (thinFrameFace, a mouth of a texel) in rows and columns of a square,
// a texel apart, so that their placeholders run into one another and make one shape of `frames` holes;
// beside them `islands` squares of 8 texels, ten to a row, which fit into those holes four to a hole at the
// default mesh distance of 8 texels.
inline QList<QPolygonF> thinFramesBesideIslands(int frames, int islands, int texturePixels)
{
    const int perRow = int(std::ceil(std::sqrt(double(frames))));
    QList<QPolygonF> faces;
    for (int k = 0; k < frames; ++k) {
        const int row = k / perRow;
        faces.append(thinFrameFace(8 + 61.0 * (k % perRow), 8 + 61.0 * row, 60, 1.0, texturePixels));
    }
    const double left = 8 + 61.0 * perRow + 16;
    for (int k = 0; k < islands; ++k) {
        const int row = k / 10;
        faces.append(squareFace(left + 12.0 * (k % 10), 8 + 12.0 * row, 8, texturePixels));
    }
    return faces;
}

// The texture that holds a lattice of `frames` frames (framedLattice): 1,024 texels up to 400 frames.
inline int framedLatticeTexture(int frames)
{
    const int perSide = int(std::lround(std::sqrt(double(frames))));
    int side = 1024;
    while (side < 48 * perSide + 64)
        side *= 2;
    return side;
}

// A square lattice of `frames` frames of 48 texels side by side (as many rows as columns), walls 6 texels
// thick, each with a guest island of 12 texels in the middle of its hole: one island of `frames` holes,
// and `frames` islands of their own.
inline QList<QPolygonF> framedLattice(int frames, int texturePixels)
{
    const int perSide = int(std::lround(std::sqrt(double(frames))));
    QList<QPolygonF> faces;
    for (int row = 0; row < perSide; ++row) {
        for (int column = 0; column < perSide; ++column) {
            const double x = 32 + 48.0 * column;
            const double y = 32 + 48.0 * row;
            faces += frameFaces(x, y, 48, 6, texturePixels);
            faces.append(squareFace(x + 18, y + 18, 12, texturePixels));
        }
    }
    return faces;
}

// `rings` square rings of 4 to 60 texels at random places on a texture of `texturePixels` (at least
// 128), overlapping one another: a third of them four faces (frameFaces) with walls of 1 or 2 texels, a
// third the same with one side left out (a C), and a third squares of 1 to 5 texels in the same places.
// Every corner lies on a whole texel, so that islands touch the outlines of holes at their corners.
// Drawn from `seed` the same on every standard library.
inline QList<QPolygonF> overlappingRings(std::uint32_t seed, int rings, int texturePixels)
{
    std::mt19937 random(seed);
    const auto texels = [&random](double low, double high) {
        return std::floor(low + (high - low) * (random() / 4294967296.0));
    };
    QList<QPolygonF> faces;
    for (int k = 0; k < rings; ++k) {
        const double side = texels(4, 60);
        const double x = texels(8, texturePixels - 8 - side);
        const double y = texels(8, texturePixels - 8 - side);
        if (k % 3 == 2) {
            faces.append(squareFace(x, y, texels(1, 6), texturePixels));
            continue;
        }
        QList<QPolygonF> ring = frameFaces(x, y, side, texels(1, 3), texturePixels);
        if (k % 3 == 1)
            ring.removeAt(qsizetype(random() % 4));
        faces += ring;
    }
    return faces;
}

// A board of `cells` x `cells` squares of `cellTexels` texels (at least 8) from (cellTexels, cellTexels),
// in texels, y down, with about a third of the squares left out: holes that meet at corners. At each
// corner of a left-out square, inside it, none, one or two triangle islands (two on either side of the
// square's diagonal) touch the corner alone, none reaching the middle of the square: islands of two holes
// meet where the holes do. Faces clockwise on the texture; drawn from `seed` the same on every standard
// library.
inline QList<QPolygonF> cornerTouchingHoles(std::uint32_t seed, int cells, int cellTexels)
{
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return int(random() % std::uint32_t(n)); };
    QList<QPolygonF> faces;
    QList<QPolygonF> islands;
    const int reach = cellTexels / 2 - 1;
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const double x = cellTexels * (column + 1.0);
            const double y = cellTexels * (row + 1.0);
            if (below(3) != 0) {
                faces.append(
                    QPolygonF({{x, y}, {x + cellTexels, y}, {x + cellTexels, y + cellTexels}, {x, y + cellTexels}}));
                continue;
            }
            for (int corner = 0; corner < 4; ++corner) {
                const int kind = below(3);
                if (kind == 0)
                    continue;
                // The corner and the directions into the square along its sides.
                const double du = corner == 1 || corner == 2 ? -1 : 1;
                const double dv = corner >= 2 ? -1 : 1;
                const QPointF at(corner == 1 || corner == 2 ? x + cellTexels : x, corner >= 2 ? y + cellTexels : y);
                // (u, v) of the corner's frame; a triangle below the diagonal, and its mirror above it.
                const int far = 3 + below(reach - 2);
                const int low = 1 + below(far - 2);
                const int high = low + 1 + below(far - 1 - low);
                const auto point = [&](double u, double v) { return at + QPointF(u * du, v * dv); };
                const int side = below(2);
                if (kind == 2 || side == 0)
                    islands.append(QPolygonF({at, point(far, low), point(far, high)}));
                if (kind == 2 || side == 1)
                    islands.append(QPolygonF({at, point(high, far), point(low, far)}));
            }
        }
    }
    for (QPolygonF& island : islands) {
        // Clockwise on the texture (y down): the doubled signed area is positive.
        const QPointF& a = island.at(0);
        const QPointF& b = island.at(1);
        const QPointF& c = island.at(2);
        if ((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y()) < 0)
            std::swap(island[1], island[2]);
        faces.append(island);
    }
    return faces;
}

} // namespace vxtest
