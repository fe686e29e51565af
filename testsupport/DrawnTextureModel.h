#pragma once

// A model whose texture is a drawing (SVG), for tests that run a program on it: a fixture cube whose
// diffuse texture is replaced by a drawing of one colour, which the drawing program draws.
#include "TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace vxtest {

// The one colour of the drawing.
inline constexpr QRgb kDrawnTextureColour = 0xff2080c0;

// Writes the model as `folder`/cube.fbx with its textures below `folder`; the model's path, or an empty
// text when a file could not be read or written.
inline QString placeCubeWithDrawnTexture(const QString& folder)
{
    QFile original(fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx")));
    if (!original.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = original.readAll();
    if (!text.contains("checkerboard_diffuse.png"))
        return QString();
    text.replace("checkerboard_diffuse.png", "checkerboard_diffuse.svg");
    const QString model = QDir(folder).filePath(QStringLiteral("cube.fbx"));
    QFile copy(model);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size()
        || !QDir(folder).mkpath(QStringLiteral("textures")))
        return QString();
    // Its other textures as they are.
    const QDir textures(fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/textures")));
    for (const QString& name : textures.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        if (name != QLatin1String("checkerboard_diffuse.png")
            && !QFile::copy(textures.filePath(name), QDir(folder).filePath(QStringLiteral("textures/") + name)))
            return QString();
    }
    QFile drawing(QDir(folder).filePath(QStringLiteral("textures/checkerboard_diffuse.svg")));
    const QByteArray square = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                              "<rect width=\"64\" height=\"64\" fill=\""
                              + QColor(kDrawnTextureColour).name().toLatin1() + "\"/></svg>";
    if (!drawing.open(QIODevice::WriteOnly) || drawing.write(square) != square.size())
        return QString();
    return model;
}

// How many pixels of the image have the drawing's colour.
inline qsizetype drawnPixels(const QImage& image)
{
    qsizetype drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixel(x, y) == kDrawnTextureColour ? 1 : 0;
    return drawn;
}

} // namespace vxtest
