#pragma once

// A model of one mesh whose faces are the given polygons of UV space, on one texture (of a single colour
// unless given), written through the project's FBX writer: NAME.fbx with NAME.png in a folder, and the faces
// of the generated layouts of UvLayouts.h. Header only: whoever includes it links vx_fbx and Qt Gui.
#include "LargeModel.h"
#include "UvLayouts.h"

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
// when one is given, else one colour of textureSide texels a side. With `materialOf` (0 or 1 for each
// face) the mesh has two materials on the texture, else one. The model's path, or an empty text when the
// texture cannot be written.
inline QString writePolygonModel(const QString& folder, const QString& name, const QList<QPolygonF>& faces,
                                 int textureSide, const QImage& image = QImage(),
                                 const std::vector<std::int32_t>& materialOf = {})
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
    largemodel::texturedMesh(uvs, indices, uvs.size() / 2, (name + QStringLiteral(".png")).toStdString(), materialOf)
        .save(QFile::encodeName(path).toStdString());
    return path;
}

} // namespace vxtest
