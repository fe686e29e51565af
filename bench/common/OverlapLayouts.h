#pragma once

#include "UvLayouts.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>

// UV layouts whose faces overlap on one texture without being copies of one another, as polygon lists
// the way the FBX loader builds them: one list per model and material, points (u, 1 - v) of the file,
// a face written `0 1 2 0 2 3` kept as its six corners. Faces are wound counter-clockwise in (u, v), as
// modelling tools write them.
namespace overlaplayouts {

// One texture set: the polygon lists of its models (one each), and the texels per side of its texture.
struct LayoutSet
{
    QList<QList<QPolygonF>> models;
    int texturePixels = 0;
};

struct OverlapLayout
{
    const char* name;
    const char* description;
    int texturePixels;
    // The face counts the layout is measured at, smallest first.
    QList<int> sizes;
    // The models of the layout at N faces (or strips, or triangles), each a list of faces.
    QList<QList<QPolygonF>> (*models)(int count);
    // For a layout whose texture grows with N: texels per side at N (texturePixels is the first size's).
    int (*textureFor)(int count) = nullptr;

    LayoutSet set(int count) const { return {models(count), textureFor ? textureFor(count) : texturePixels}; }
};

// The grid the prepare phase merges on: units per texture side (PolygonsToShapes::integerScaleFactor).
constexpr double kGridUnits = 1048576.0;
constexpr double kPi = 3.14159265358979323846;

// A point of the file's UV space as the loader stores it.
inline QPointF fromUv(double u, double v)
{
    return QPointF(u, 1.0 - v);
}

// The corners of a rectangle of the UV space, counter-clockwise from its lower left, in (u, 1 - v).
inline QList<QPointF> rectangleCorners(double u0, double v0, double u1, double v1)
{
    return {fromUv(u0, v0), fromUv(u1, v0), fromUv(u1, v1), fromUv(u0, v1)};
}

// A quad written as two triangles `0 1 2 0 2 3`.
inline QPolygonF sixCornerFace(const QList<QPointF>& corners)
{
    return QPolygonF({corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
}

inline QPolygonF quad(const QList<QPointF>& corners)
{
    return QPolygonF(corners);
}

// A rectangle of width x height (UV units) centred on (cu, cv), turned by `degrees` counter-clockwise.
inline QPolygonF turnedRectangle(double cu, double cv, double width, double height, double degrees)
{
    const double radians = degrees * kPi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double corners[4][2] = {
        {-width / 2, -height / 2}, {width / 2, -height / 2}, {width / 2, height / 2}, {-width / 2, height / 2}};
    QPolygonF polygon;
    for (const auto& corner : corners)
        polygon.append(fromUv(cu + corner[0] * c - corner[1] * s, cv + corner[0] * s + corner[1] * c));
    return polygon;
}

// N faces `0 1 2 0 2 3` on the square (0.25, 0.25)-(0.75, 0.75), copy i moved i grid units along u.
inline QList<QList<QPolygonF>> shiftedFaces(int count)
{
    QList<QPolygonF> faces;
    faces.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double shift = i / kGridUnits;
        faces.append(sixCornerFace(rectangleCorners(0.25 + shift, 0.25, 0.75 + shift, 0.75)));
    }
    return {faces};
}

// N quads on the same square, copy i moved i grid units along u and along v.
inline QList<QList<QPolygonF>> shiftedQuads(int count)
{
    QList<QPolygonF> faces;
    faces.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double shift = i / kGridUnits;
        faces.append(quad(rectangleCorners(0.25 + shift, 0.25 + shift, 0.75 + shift, 0.75 + shift)));
    }
    return {faces};
}

// N bars of 0.8 x 0.05 of the texture about its centre, bar i turned 180 * i / N degrees.
inline QList<QList<QPolygonF>> turnedBars(int count)
{
    QList<QPolygonF> faces;
    faces.reserve(count);
    for (int i = 0; i < count; ++i)
        faces.append(turnedRectangle(0.5, 0.5, 0.8, 0.05, 180.0 * i / count));
    return {faces};
}

// N triangles round the centre of the texture, each from the centre to two neighbouring points of a
// circle of radius 0.4: the UV layout of a cylinder's cap.
inline QList<QList<QPolygonF>> fan(int count)
{
    QList<QPolygonF> faces;
    faces.reserve(count);
    const auto rim = [count](int i) {
        const double angle = 2.0 * kPi * (i % count) / count;
        return fromUv(0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle));
    };
    for (int i = 0; i < count; ++i)
        faces.append(QPolygonF({fromUv(0.5, 0.5), rim(i), rim(i + 1)}));
    return {faces};
}

// N / 2 horizontal and N / 2 vertical strips one texel wide on a 4,096 texture, each crossing every
// strip of the other direction: (N / 2 - 1)^2 holes. Strips lie a whole number of texels apart (at
// least 2), over the middle of the texture.
constexpr int kLatticeTexels = 4096;

inline QList<QList<QPolygonF>> latticeStrips(int count, double degrees)
{
    const int perDirection = std::max(1, count / 2);
    // A turned lattice must stay on the texture: its extent shrinks so that its turned bounding box fits.
    const double radians = degrees * kPi / 180.0;
    const double fit = 1.0 / (std::abs(std::cos(radians)) + std::abs(std::sin(radians)));
    const double usable = std::floor((kLatticeTexels - 4) * fit);
    const int spacing = std::max(2, int(usable) / (perDirection + 1));
    const double texel = 1.0 / kLatticeTexels;
    const double extent = double(spacing) * (perDirection + 1) * texel;
    const double start = 0.5 - extent / 2;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const auto turned = [&](const QList<QPointF>& corners) {
        // corners are (u, 1 - v) already; turned about the texture's centre in UV space.
        QPolygonF polygon;
        for (const QPointF& p : corners) {
            const double u = p.x() - 0.5;
            const double v = (1.0 - p.y()) - 0.5;
            polygon.append(fromUv(0.5 + u * c - v * s, 0.5 + u * s + v * c));
        }
        return polygon;
    };
    QList<QPolygonF> faces;
    faces.reserve(2 * perDirection);
    for (int k = 1; k <= perDirection; ++k) {
        const double low = start + double(k * spacing) * texel;
        faces.append(turned(rectangleCorners(start, low, start + extent, low + texel)));
        faces.append(turned(rectangleCorners(low, start, low + texel, start + extent)));
    }
    return {faces};
}

// N faces `0 1 2 0 2 3`, quads 0.01 of the texture on a side, spread evenly over a disc of radius 0.4 about its centre
// (quad i at radius 0.4 * sqrt((i + 0.5) / N), turned by the golden angle from quad i - 1, and itself turned by 7 * i
// degrees): each quad overlaps its neighbours, more of them the larger N, and none shares a corner or an edge with
// another.
inline QList<QList<QPolygonF>> discQuads(int count)
{
    constexpr double kGoldenAngle = 2.39996322972865332;
    QList<QPolygonF> faces;
    faces.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double radius = 0.4 * std::sqrt((i + 0.5) / count);
        const double angle = kGoldenAngle * i;
        const QPolygonF corners = turnedRectangle(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle), 0.01,
                                                  0.01, std::fmod(7.0 * i, 90.0));
        faces.append(sixCornerFace(QList<QPointF>(corners.begin(), corners.end())));
    }
    return {faces};
}

// A mesh of N faces `0 1 2 0 2 3` in rows and columns of a square, each a quarter of a texel of a 1,024
// texture on a side and sharing its sides with its neighbours: one patch whose every face is kept by
// placeholders a texel wider, which overlap one another many times.
inline QList<QList<QPolygonF>> denseMesh(int count)
{
    const int perSide = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    const double side = 0.25 / 1024;
    QList<QPolygonF> faces;
    faces.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int row = i / perSide;
        const double u = 0.25 + side * (i % perSide);
        const double v = 0.25 + side * row;
        faces.append(sixCornerFace(rectangleCorners(u, v, u + side, v + side)));
    }
    return {faces};
}

// One model of faces given in (u, v).
inline QList<QList<QPolygonF>> oneModel(const QList<QPolygonF>& uvFaces)
{
    QList<QPolygonF> faces;
    faces.reserve(uvFaces.size());
    for (const QPolygonF& uvFace : uvFaces) {
        QPolygonF face;
        for (const QPointF& point : uvFace)
            face.append(fromUv(point.x(), point.y()));
        faces.append(face);
    }
    return {faces};
}

// The toothed ring's texture: 1,024 texels for 2,000 teeth, the teeth as wide in texels at every N.
inline int toothedRingTexture(int teeth)
{
    return std::max(64, int(std::lround(teeth * 1024.0 / 2000.0)));
}

// N models of one face `0 1 2 0 2 3` each, every face on a square of its own in a grid over the
// texture: nothing overlaps.
inline QList<QList<QPolygonF>> ownSquares(int count)
{
    const int perSide = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    const double cell = 1.0 / perSide;
    QList<QList<QPolygonF>> models;
    models.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int column = i % perSide;
        const int row = i / perSide;
        const double u = column * cell;
        const double v = row * cell;
        models.append(
            {sixCornerFace(rectangleCorners(u + cell * 0.1, v + cell * 0.1, u + cell * 0.9, v + cell * 0.9))});
    }
    return models;
}

// One face of N corners on a circle of radius 0.4 about the texture's centre: the cap of a cylinder of N
// sides drawn as a single polygon.
inline QList<QList<QPolygonF>> circleFace(int corners)
{
    QPolygonF face;
    face.reserve(corners);
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * kPi * i / corners;
        face.append(fromUv(0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle)));
    }
    return {{face}};
}

inline const QList<OverlapLayout>& layouts()
{
    static const QList<OverlapLayout> all = {
        {"shifted-faces",
         "face `0 1 2 0 2 3` moved one grid unit along u per copy",
         1024,
         {2400, 9600, 38400},
         shiftedFaces},
        {"shifted-quads", "quad moved one grid unit along u and v per copy", 1024, {2400, 9600, 38400}, shiftedQuads},
        {"turned-bars", "bars 0.8 x 0.05 turned 180*i/N degrees about the centre", 1024, {600, 2400, 9600}, turnedBars},
        {"fan-64", "fan of N triangles round the centre, 64-texel texture", 64, {600, 2400, 9600}, fan},
        {"fan-1024", "fan of N triangles round the centre, 1,024-texel texture", 1024, {2400, 9600}, fan},
        {"lattice",
         "N/2 horizontal and N/2 vertical 1-texel strips crossing",
         kLatticeTexels,
         {150, 600, 1200, 2400},
         [](int n) { return latticeStrips(n, 0.0); }},
        {"slanted-lattice",
         "the lattice turned 30 degrees",
         kLatticeTexels,
         {150, 600, 1200, 2400},
         [](int n) { return latticeStrips(n, 30.0); }},
        {"disc-quads",
         "N faces `0 1 2 0 2 3` of 0.01 x 0.01 spread over a disc of radius 0.4, each overlapping its neighbours",
         1024,
         {9600, 38400},
         discQuads},
        {"dense-mesh",
         "a mesh of N faces `0 1 2 0 2 3` a quarter texel on a side, every face kept by placeholders",
         1024,
         {9600, 38400},
         denseMesh},
        {"own-squares", "N one-face models on squares of their own", 4096, {600, 2400, 9600}, ownSquares},
        {"circle-face",
         "one face of N corners on a circle, 4,096-texel texture",
         4096,
         {4000, 16000, 30000},
         circleFace},
        {"border-strips",
         "N slanted strips a quarter texel wide crossing, cut to a 1,024 texture: their ends on its border",
         1024,
         {600, 1200},
         [](int n) { return oneModel(vxtest::slantedStrips(n, 1024)); }},
        {"off-border-strips",
         "the border strips cut 4 texels short of the border",
         1024,
         {600, 1200},
         [](int n) { return oneModel(vxtest::slantedStrips(n, 1024, true)); }},
        {"toothed-ring",
         "a ring of N segments, each with a tooth into its hole, on a texture of N * 1,024 / 2,000 texels",
         1024,
         {2000, 4000, 8000},
         [](int n) { return oneModel(vxtest::toothedRing(n, toothedRingTexture(n))); },
         toothedRingTexture},
        {"rings-in-u",
         "N rings in a column inside a U, an island in each ring's hole: one piece of 3N + 1 outlines and holes",
         1024,
         {80, 320, 1280},
         [](int n) { return oneModel(vxtest::ringsInAU(n, vxtest::ringsInAUTexture(n))); },
         vxtest::ringsInAUTexture},
        {"framed-lattice",
         "a lattice of N frames side by side, a guest island in each frame's hole",
         1024,
         {400, 1600, 6400},
         [](int n) { return oneModel(vxtest::framedLattice(n, vxtest::framedLatticeTexture(n))); },
         vxtest::framedLatticeTexture},
    };
    return all;
}

inline const OverlapLayout* layoutNamed(const char* name)
{
    for (const OverlapLayout& layout : layouts()) {
        if (std::strcmp(layout.name, name) == 0)
            return &layout;
    }
    return nullptr;
}

} // namespace overlaplayouts
