/*
 * Writes the texture first, then builds the geometry as comma-separated number lists in one pass
 * over the islands, and last wraps those lists in the FBX text and saves it. The islands lie on a
 * square grid that serves twice: its cells place the triangles in space and their UVs on the
 * texture. The ids in the object headers and in the connections at the end must agree, since they
 * alone tie mesh, material and texture together.
 */
#pragma once

// A model of many small triangles ("islands") on one texture, written as FBX text into a folder of its
// own: islands.fbx with islands.png of the given side, or with islands.svg holding the given drawing
// (header only: whoever includes it links Qt Gui).

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <cmath>

namespace vxtest {

// The model's path, or an empty text when a file cannot be written.
inline QString writeIslandModel(const QString& folder, int islands, int textureSide, const QByteArray& drawing = {})
{
    // The choice of texture hangs on `drawing` alone: with a drawing, `textureSide` has no effect.
    const QByteArray textureName = drawing.isEmpty() ? "islands.png" : "islands.svg";
    if (drawing.isEmpty()) {
        // A side of 0 gives a null image, whose save fails, so the result is then the empty text.
        QImage texture(textureSide, textureSide, QImage::Format_RGB32);
        texture.fill(QColor(200, 120, 40));
        if (!texture.save(folder + QStringLiteral("/islands.png")))
            return QString();
    } else {
        QFile texture(folder + QStringLiteral("/islands.svg"));
        if (!texture.open(QIODevice::WriteOnly) || texture.write(drawing) != drawing.size())
            return QString();
    }
    // Rounded up so that every island has a cell: 5 islands give 3 columns and fill rows 0 and 1.
    // With 0 islands this is 0, but the loop that divides by it does not run.
    const int columns = int(std::ceil(std::sqrt(double(islands))));
    QByteArray vertices;
    QByteArray indices;
    QByteArray uvs;
    QByteArray uvIndices;
    for (int i = 0; i < islands; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const QByteArray separator = i == 0 ? "" : ",";
        // Each island brings its own three vertices, so neighbours that touch at a corner still
        // share no index.
        vertices += separator + QByteArray::number(column) + ",0," + QByteArray::number(row) + ","
                    + QByteArray::number(column + 1) + ",0," + QByteArray::number(row) + ","
                    + QByteArray::number(column) + ",0," + QByteArray::number(row + 1);
        // FBX marks a polygon's last corner by storing its index as -index - 1: island 1 gives
        // 3,4,-6.
        indices += separator + QByteArray::number(3 * i) + "," + QByteArray::number(3 * i + 1) + ","
                   + QByteArray::number(-(3 * i + 2) - 1);
        // The UV triangle starts a tenth into its cell and spans 0.7 of it, which keeps islands
        // apart: with 2 columns, column 1 runs from u 0.55 to 0.9.
        const double u = (column + 0.1) / columns;
        const double v = (row + 0.1) / columns;
        const double side = 0.7 / columns;
        uvs += separator + QByteArray::number(u) + "," + QByteArray::number(v) + "," + QByteArray::number(u + side)
               + "," + QByteArray::number(v) + "," + QByteArray::number(u) + "," + QByteArray::number(v + side);
        // UV indices stay plain, without the negative end mark.
        uvIndices += separator + QByteArray::number(3 * i) + "," + QByteArray::number(3 * i + 1) + ","
                     + QByteArray::number(3 * i + 2);
    }
    const QByteArray count = QByteArray::number(3 * islands);
    QByteArray model = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n"
                       "\tModel: 100, \"Model::islands\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
                       "\tGeometry: 200, \"Geometry::\", \"Mesh\" {\n";
    // The number after each "*" must match the list's length: 2 islands have 18 coordinates, 6
    // indices and 12 UV values.
    model += "\t\tVertices: *" + QByteArray::number(9 * islands) + " {\n\t\t\ta: " + vertices + "\n\t\t}\n";
    model += "\t\tPolygonVertexIndex: *" + count + " {\n\t\t\ta: " + indices + "\n\t\t}\n";
    model += "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
             "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
    model += "\t\t\tUV: *" + QByteArray::number(6 * islands) + " {\n\t\t\t\ta: " + uvs + "\n\t\t\t}\n";
    model += "\t\t\tUVIndex: *" + count + " {\n\t\t\t\ta: " + uvIndices + "\n\t\t\t}\n\t\t}\n";
    model += "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"AllSame\"\n"
             "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
             "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
             "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
             "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
             "\t\t}\n\t}\n"
             "\tMaterial: 300, \"Material::islands\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n"
             "\tTexture: 400, \"Texture::islands\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
             "\t\tFileName: \""
             + textureName + "\"\n\t\tRelativeFilename: \"" + textureName
             + "\"\n\t}\n}\n"
               "Connections:  {\n\tC: \"OO\",100,0\n\tC: \"OO\",200,100\n\tC: \"OO\",300,100\n"
               "\tC: \"OP\",400,300, \"DiffuseColor\"\n}\n";
    const QString path = folder + QStringLiteral("/islands.fbx");
    // The folder must exist already, as opening the file does not create it; a failure here leaves
    // the texture behind.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(model) != model.size())
        return QString();
    return path;
}

} // namespace vxtest
