#pragma once

// A model of one mesh whose faces are the given polygons of UV space, on one texture (of a single colour
// unless given), written through the project's FBX writer: NAME.fbx with NAME.png in a folder, and the faces
// of crossing strips, a shape of many holes. Header only: whoever includes it links vx_fbx and Qt Gui.
#include "LargeModel.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vxtest {

// The faces' points are (u, v) of the texture, each face a polygon of its own. The texture is `image`
// when one is given, else one colour of textureSide texels a side. The model's path, or an empty text
// when the texture cannot be written.
inline QString writePolygonModel(const QString& folder, const QString& name, const QList<QPolygonF>& faces,
                                 int textureSide, const QImage& image = QImage())
{
    QImage texture = image;
    if (texture.isNull()) {
        texture = QImage(textureSide, textureSide, QImage::Format_RGB32);
        texture.fill(QColor(200, 120, 40));
    }
    if (!texture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
        return QString();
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
    largemodel::texturedMesh(uvs, indices, uvs.size() / 2, (name + QStringLiteral(".png")).toStdString())
        .save(QFile::encodeName(path).toStdString());
    return path;
}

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

} // namespace vxtest
