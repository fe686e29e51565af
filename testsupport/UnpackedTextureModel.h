#pragma once

// A model whose material holds, beside its DiffuseColor bitmap, a texture the run does not pack, written
// as FBX text into a folder of its own (header only: whoever includes it links Qt Gui). Its textures are
// 32 x 32 images whose texels all differ, so a UV that moves reads another colour.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QFile>

namespace vxtest {

enum class UnpackedTexture
{
    UnderProceduralMap,      // emissive.png under a procedural map on EmissiveColor
    OnUnreadProperty,        // other.png on SomeUnreadProp
    InsideLayeredTexture,    // emissive.png inside a layered texture on EmissiveColor
    DiffuseOnUnreadProperty, // the DiffuseColor bitmap itself on SomeUnreadProp too: nothing unpacked
    // As UnderProceduralMap on two triangles; the other two on a material "plain" of the same DiffuseColor
    // bitmap alone
    SharedWithProceduralMaterial,
    UnderMapWithoutFile, // emissive.png under a texture with no file name on EmissiveColor, as 3ds Max writes maps
    // emissive.png on EmissiveColor with a UV transform of its own
    TranslatedTexture, // by 0.25 in U
    ScaledTexture,     // by 2 in U and V
    RotatedTexture     // by 90 degrees
};

// Every texel of its own colour; `seed` tells the images apart.
inline QImage distinctTexels(int seed)
{
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 8 + 3, y * 8 + 3, seed * 60 + 10));
    return image;
}

// The model's path (folder/model.fbx), or an empty text when a file cannot be written. The mesh "m" has
// four triangles on the material "mat", away from the texture's corner, so packing moves them.
inline QString writeUnpackedTextureModel(const QString& folder, UnpackedTexture kind)
{
    const char* names[] = {"diffuse.png", "emissive.png", "other.png"};
    for (int i = 0; i < 3; ++i) {
        if (!distinctTexels(i).save(folder + QLatin1Char('/') + QLatin1String(names[i])))
            return QString();
    }
    const auto texture = [](int id, const QByteArray& name, const QByteArray& file,
                            const QByteArray& property = QByteArray()) {
        return "\tTexture: " + QByteArray::number(id) + ", \"Texture::" + name
               + "\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
               + (property.isEmpty() ? QByteArray() : "\t\tProperties70:  {\n\t\t\tP: " + property + "\n\t\t}\n")
               + "\t\tFileName: \"" + file + "\"\n\t\tRelativeFilename: \"" + file + "\"\n\t}\n";
    };
    QByteArray objects = texture(400, "diffuse", "diffuse.png");
    QByteArray connections = "\tC: \"OP\",400,300, \"DiffuseColor\"\n";
    const bool shared = kind == UnpackedTexture::SharedWithProceduralMaterial;
    QByteArray materials =
        "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
        "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n";
    if (shared) {
        objects += "\tMaterial: 301, \"Material::plain\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n";
        connections += "\tC: \"OO\",301,100\n\tC: \"OP\",400,301, \"DiffuseColor\"\n";
        materials = "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                    "\t\t\tMaterials: *4 {\n\t\t\t\ta: 0,0,1,1\n\t\t\t}\n";
    }
    switch (kind) {
    case UnpackedTexture::UnderProceduralMap:
    case UnpackedTexture::SharedWithProceduralMaterial:
        objects += "\tProceduralTexture: 500, \"ProceduralTexture::tweak\", \"\" {\n\t}\n"
                   + texture(401, "emissive", "emissive.png");
        connections += "\tC: \"OP\",500,300, \"EmissiveColor\"\n\tC: \"OP\",401,500, \"Map\"\n";
        break;
    case UnpackedTexture::OnUnreadProperty:
        objects += texture(401, "other", "other.png");
        connections += "\tC: \"OP\",401,300, \"SomeUnreadProp\"\n";
        break;
    case UnpackedTexture::InsideLayeredTexture:
        objects += "\tLayeredTexture: 500, \"LayeredTexture::layers\", \"\" {\n\t}\n"
                   + texture(401, "emissive", "emissive.png");
        connections += "\tC: \"OP\",500,300, \"EmissiveColor\"\n\tC: \"OO\",401,500\n";
        break;
    case UnpackedTexture::DiffuseOnUnreadProperty:
        connections += "\tC: \"OP\",400,300, \"SomeUnreadProp\"\n";
        break;
    case UnpackedTexture::UnderMapWithoutFile:
        objects += texture(500, "tweak", "") + texture(401, "emissive", "emissive.png");
        connections += "\tC: \"OP\",500,300, \"EmissiveColor\"\n\tC: \"OO\",401,500\n";
        break;
    case UnpackedTexture::TranslatedTexture:
    case UnpackedTexture::ScaledTexture:
    case UnpackedTexture::RotatedTexture: {
        const QByteArray property = kind == UnpackedTexture::TranslatedTexture
                                        ? "\"Translation\", \"Vector\", \"\", \"A\",0.25,0,0"
                                    : kind == UnpackedTexture::ScaledTexture
                                        ? "\"Scaling\", \"Vector\", \"\", \"A\",2,2,1"
                                        : "\"Rotation\", \"Vector\", \"\", \"A\",0,0,90";
        objects += texture(401, "emissive", "emissive.png", property);
        connections += "\tC: \"OP\",401,300, \"EmissiveColor\"\n";
        break;
    }
    }
    // Triangles of 11 texels a side at the centres of the texture's quarters.
    QByteArray vertices;
    QByteArray indices;
    QByteArray uvs;
    for (int i = 0; i < 4; ++i) {
        const QByteArray separator = i == 0 ? "" : ",";
        const int column = i % 2;
        const int row = i / 2;
        const QByteArray x = QByteArray::number(column);
        const QByteArray z = QByteArray::number(row);
        vertices += separator + x + ",0," + z + "," + x + ".5,0," + z + "," + x + ",0," + z + ".5";
        indices += separator + QByteArray::number(3 * i) + "," + QByteArray::number(3 * i + 1) + ","
                   + QByteArray::number(-(3 * i + 2) - 1);
        const double u = 0.15 + 0.5 * column;
        const double v = 0.15 + 0.5 * row;
        uvs += separator + QByteArray::number(u) + "," + QByteArray::number(v) + "," + QByteArray::number(u + 0.34)
               + "," + QByteArray::number(v) + "," + QByteArray::number(u) + "," + QByteArray::number(v + 0.34);
    }
    QByteArray model =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n"
        "\tModel: 100, \"Model::m\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
        "\tGeometry: 200, \"Geometry::\", \"Mesh\" {\n"
        "\t\tVertices: *36 {\n\t\t\ta: "
        + vertices + "\n\t\t}\n\t\tPolygonVertexIndex: *12 {\n\t\t\ta: " + indices
        + "\n\t\t}\n"
          "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
          "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
          "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tUV: *24 {\n\t\t\t\ta: "
        + uvs
        + "\n\t\t\t}\n\t\t}\n"
          "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n"
        + materials
        + "\t\t}\n"
          "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
          "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
          "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n"
          "\t\t\t}\n\t\t}\n\t}\n"
          "\tMaterial: 300, \"Material::mat\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n"
        + objects + "}\nConnections:  {\n\tC: \"OO\",100,0\n\tC: \"OO\",200,100\n\tC: \"OO\",300,100\n" + connections
        + "}\n";
    const QString path = folder + QStringLiteral("/model.fbx");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(model) != model.size())
        return QString();
    return path;
}

} // namespace vxtest
