#pragma once

// Models whose faces share what a run could move under another material's faces, written as FBX text into
// a folder of their own (header only: whoever includes it links Qt Gui). Every mesh is a row of quads whose
// neighbours share control points and UV entries, stored by index (IndexToDirect) as Blender writes them.
// Textures are 32 x 32 images whose texels all differ (UnpackedTextureModel.h), so a UV that moves reads
// another colour.

#include "UnpackedTextureModel.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace vxtest {

enum class SharedUv
{
    // One mesh of three quads on the materials a, b and c (a.png, b.png and c.png on DiffuseColor), c
    // blocked by a procedural map on its DiffuseFactor.
    ThreeMaterialsOneUnderAProceduralMap,
    // The same, c blocked by other.png on a property no texture type reads.
    ThreeMaterialsOneWithAnUnreadProperty,
    // Two meshes of one quad: "p" on the material p, which packs d.png, and "b" on the material b, which
    // holds e.png on DiffuseColor and the very texture object of d.png where it blocks b:
    SharedInsideALayeredTexture, // inside a layered texture on EmissiveColor
    SharedOnAnUnreadProperty,    // on a property no texture type reads
    SharedAsASecondTexture,      // as the second texture on DiffuseColor, after e.png
    SharedUnderAProceduralMap,   // under a procedural map on EmissiveColor
                               // The meshes "p" and "b" both on materials of d.png alone, b blocked by a procedural map
                               // of no bitmap on EmissiveColor, and a third mesh "q" on the material p too: one texture
                               // group, kept whole.
    OneGroupKeptInPlace,
    // 6.x documents, whose meshes' layers bind the textures: the mesh "p" on the material p, which packs
    // d.png, "b" of two quads on the material b, which holds e.png and the very texture object of d.png
    // where it blocks b, and "q" on the material q, which packs a.png alone:
    LegacySharedAsASecondTexture,  // the quads of b read e.png and d.png on DiffuseColor
    LegacySharedOnAnUnreadProperty // b reads e.png on DiffuseColor and d.png on a property no type reads
};

namespace sharedmodel {

inline QByteArray texture(int id, const QByteArray& name, const QByteArray& file)
{
    return "\tTexture: " + QByteArray::number(id) + ", \"Texture::" + name
           + "\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n\t\tFileName: \"" + file
           + "\"\n\t\tRelativeFilename: \"" + file + "\"\n\t}\n";
}

inline QByteArray material(int id, const QByteArray& name)
{
    return "\tMaterial: " + QByteArray::number(id) + ", \"Material::" + name
           + "\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n";
}

inline QByteArray numbers(const QList<double>& values)
{
    QByteArray text;
    for (const double value : values)
        text += (text.isEmpty() ? "" : ",") + QByteArray::number(value);
    return text;
}

// The arrays of a row of `n` quads from u0, each `width` wide, between v 0.3 and 0.7: neighbouring quads
// share their edge's vertices and UV entries, as a mesh stored by index does.
struct QuadRowArrays
{
    QList<double> vertices;
    QList<double> uvs;
    QList<double> corners;
    QList<double> uvIndex;
};

inline QuadRowArrays quadRowArrays(int n, double u0, double width)
{
    QuadRowArrays row;
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i <= n; ++i) {
            row.vertices += {double(i), 0.0, double(r)};
            row.uvs += {u0 + width * i, r == 0 ? 0.3 : 0.7};
        }
    }
    for (int i = 0; i < n; ++i) {
        const QList<int> quad{i, i + 1, n + 2 + i, n + 1 + i};
        for (int k = 0; k < 4; ++k) {
            row.corners.append(k == 3 ? -quad.at(k) - 1 : quad.at(k));
            row.uvIndex.append(quad.at(k));
        }
    }
    return row;
}

// A row of quads from u0 (each `width` wide, between v 0.3 and 0.7) on the given material indices, with
// the model `modelId` and its geometry `modelId + 100`; the model's materials are connected by the caller.
inline QByteArray quadRow(int modelId, const QByteArray& name, const QList<int>& materials, double u0, double width)
{
    const auto [vertices, uvs, corners, uvIndex] = quadRowArrays(int(materials.size()), u0, width);
    QList<double> materialIndex;
    for (const int m : materials)
        materialIndex.append(m);
    const auto array = [](const char* name, const QList<double>& values) {
        return "\t\t\t" + QByteArray(name) + ": *" + QByteArray::number(values.size())
               + " {\n\t\t\t\ta: " + numbers(values) + "\n\t\t\t}\n";
    };
    return "\tModel: " + QByteArray::number(modelId) + ", \"Model::" + name
           + "\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
             "\tGeometry: "
           + QByteArray::number(modelId + 100) + ", \"Geometry::\", \"Mesh\" {\n" + array("Vertices", vertices).mid(1)
           + array("PolygonVertexIndex", corners).mid(1)
           + "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
             "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
             "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
           + array("UV", uvs) + array("UVIndex", uvIndex)
           + "\t\t}\n\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n"
             "\t\t\tMappingInformationType: \"ByPolygon\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
           + array("Materials", materialIndex)
           + "\t\t}\n\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
             "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
             "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n"
             "\t\t\t}\n\t\t}\n\t}\n";
}

// A 6.x mesh: a row of quads like quadRow's, on the given material and texture indices of its own
// connection order.
inline QByteArray legacyQuadRow(const QByteArray& name, const QList<int>& materials, const QList<int>& textures,
                                double u0, double width)
{
    const auto [vertices, uvs, corners, uvIndex] = quadRowArrays(int(materials.size()), u0, width);
    QList<double> materialIndex;
    for (const int m : materials)
        materialIndex.append(m);
    QList<double> textureIndex;
    for (const int t : textures)
        textureIndex.append(t);
    const QByteArray byPolygon = "\t\t\tMappingInformationType: \"ByPolygon\"\n"
                                 "\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
    return "\tModel: \"Model::" + name + "\", \"Mesh\" {\n\t\tVertices: " + numbers(vertices)
           + "\n\t\tPolygonVertexIndex: " + numbers(corners)
           + "\n\t\tLayerElementUV: 0 {\n\t\t\tName: \"map1\"\n"
             "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
             "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tUV: "
           + numbers(uvs) + "\n\t\t\tUVIndex: " + numbers(uvIndex) + "\n\t\t}\n\t\tLayerElementMaterial: 0 {\n"
           + byPolygon + "\t\t\tMaterials: " + numbers(materialIndex) + "\n\t\t}\n\t\tLayerElementTexture: 0 {\n"
           + byPolygon + "\t\t\tTextureId: " + numbers(textureIndex) + "\n\t\t}\n\t}\n";
}

inline QByteArray legacyMaterial(const QByteArray& name)
{
    return "\tMaterial: \"Material::" + name + "\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n";
}

inline QByteArray legacyTexture(const QByteArray& name, const QByteArray& file)
{
    return "\tTexture: \"Texture::" + name + "\", \"\" {\n\t\tFileName: \"" + file + "\"\n\t\tRelativeFilename: \""
           + file + "\"\n\t}\n";
}

inline QByteArray legacySharedModel(SharedUv kind)
{
    const bool second = kind == SharedUv::LegacySharedAsASecondTexture;
    const QByteArray objects = legacyQuadRow("p", {0}, {0}, 0.2, 0.4)
                               + legacyQuadRow("b", {0, 0}, {0, second ? 1 : 0}, 0.2, 0.3)
                               + legacyQuadRow("q", {0}, {0}, 0.1, 0.5) + legacyMaterial("p") + legacyMaterial("b")
                               + legacyMaterial("q") + legacyTexture("d", "d.png") + legacyTexture("e", "e.png")
                               + legacyTexture("a", "a.png");
    QByteArray connections = "\tConnect: \"OO\", \"Model::p\", \"Model::Scene\"\n"
                             "\tConnect: \"OO\", \"Model::b\", \"Model::Scene\"\n"
                             "\tConnect: \"OO\", \"Model::q\", \"Model::Scene\"\n"
                             "\tConnect: \"OO\", \"Material::p\", \"Model::p\"\n"
                             "\tConnect: \"OO\", \"Material::b\", \"Model::b\"\n"
                             "\tConnect: \"OO\", \"Material::q\", \"Model::q\"\n"
                             "\tConnect: \"OO\", \"Texture::d\", \"Model::p\"\n"
                             "\tConnect: \"OO\", \"Texture::e\", \"Model::b\"\n"
                             "\tConnect: \"OO\", \"Texture::a\", \"Model::q\"\n";
    if (second)
        connections += "\tConnect: \"OO\", \"Texture::d\", \"Model::b\"\n";
    else
        connections += "\tConnect: \"OP\", \"Texture::d\", \"Material::b\", \"SomeUnreadProp\"\n";
    return "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 6100\n}\nObjects:  {\n" + objects
           + "}\nConnections:  {\n" + connections + "}\n";
}

} // namespace sharedmodel

// The model's path (folder/model.fbx), or an empty text when a file cannot be written.
inline QString writeSharedUvModel(const QString& folder, SharedUv kind)
{
    using namespace sharedmodel;
    const char* names[] = {"a.png", "b.png", "c.png", "d.png", "e.png", "other.png"};
    for (int i = 0; i < 6; ++i) {
        if (!distinctTexels(i).save(folder + QLatin1Char('/') + QLatin1String(names[i])))
            return QString();
    }
    QByteArray objects;
    QByteArray connections;
    const bool legacy = kind == SharedUv::LegacySharedAsASecondTexture
                        || kind == SharedUv::LegacySharedOnAnUnreadProperty;
    switch (kind) {
    case SharedUv::ThreeMaterialsOneUnderAProceduralMap:
    case SharedUv::ThreeMaterialsOneWithAnUnreadProperty:
        objects = quadRow(100, "m", {0, 1, 2}, 0.1, 0.25) + material(300, "a") + material(301, "b") + material(302, "c")
                  + texture(400, "a", "a.png") + texture(401, "b", "b.png") + texture(402, "c", "c.png");
        connections = "\tC: \"OO\",100,0\n\tC: \"OO\",200,100\n\tC: \"OO\",300,100\n\tC: \"OO\",301,100\n"
                      "\tC: \"OO\",302,100\n\tC: \"OP\",400,300, \"DiffuseColor\"\n"
                      "\tC: \"OP\",401,301, \"DiffuseColor\"\n\tC: \"OP\",402,302, \"DiffuseColor\"\n";
        if (kind == SharedUv::ThreeMaterialsOneUnderAProceduralMap) {
            objects += "\tProceduralTexture: 500, \"ProceduralTexture::noise\", \"\" {\n\t}\n";
            connections += "\tC: \"OP\",500,302, \"DiffuseFactor\"\n";
        } else {
            objects += texture(403, "other", "other.png");
            connections += "\tC: \"OP\",403,302, \"SomeUnreadProp\"\n";
        }
        break;
    case SharedUv::OneGroupKeptInPlace:
        objects = quadRow(100, "p", {0}, 0.2, 0.4) + quadRow(101, "b", {0}, 0.2, 0.4) + quadRow(102, "q", {0}, 0.2, 0.4)
                  + material(300, "p") + material(301, "b") + texture(400, "d", "d.png")
                  + "\tProceduralTexture: 500, \"ProceduralTexture::noise\", \"\" {\n\t}\n";
        connections = "\tC: \"OO\",100,0\n\tC: \"OO\",200,100\n\tC: \"OO\",300,100\n"
                      "\tC: \"OO\",101,0\n\tC: \"OO\",201,101\n\tC: \"OO\",301,101\n"
                      "\tC: \"OO\",102,0\n\tC: \"OO\",202,102\n\tC: \"OO\",300,102\n"
                      "\tC: \"OP\",400,300, \"DiffuseColor\"\n\tC: \"OP\",400,301, \"DiffuseColor\"\n"
                      "\tC: \"OP\",500,301, \"EmissiveColor\"\n";
        break;
    case SharedUv::LegacySharedAsASecondTexture:
    case SharedUv::LegacySharedOnAnUnreadProperty:
        break; // written whole below
    default:
        // d.png with its video, as the FBX SDK writes every texture.
        objects = quadRow(100, "p", {0}, 0.2, 0.4) + quadRow(101, "b", {0}, 0.2, 0.4) + material(300, "p")
                  + material(301, "b") + texture(400, "d", "d.png") + texture(401, "e", "e.png")
                  + "\tVideo: 600, \"Video::d\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tFilename: \"d.png\"\n"
                    "\t\tRelativeFilename: \"d.png\"\n\t}\n";
        connections = "\tC: \"OO\",100,0\n\tC: \"OO\",200,100\n\tC: \"OO\",300,100\n"
                      "\tC: \"OO\",101,0\n\tC: \"OO\",201,101\n\tC: \"OO\",301,101\n\tC: \"OO\",600,400\n"
                      "\tC: \"OP\",400,300, \"DiffuseColor\"\n\tC: \"OP\",401,301, \"DiffuseColor\"\n";
        if (kind == SharedUv::SharedInsideALayeredTexture) {
            objects += "\tLayeredTexture: 500, \"LayeredTexture::layers\", \"\" {\n\t}\n";
            connections += "\tC: \"OP\",500,301, \"EmissiveColor\"\n\tC: \"OO\",400,500\n";
        } else if (kind == SharedUv::SharedOnAnUnreadProperty) {
            connections += "\tC: \"OP\",400,301, \"SomeUnreadProp\"\n";
        } else if (kind == SharedUv::SharedAsASecondTexture) {
            connections += "\tC: \"OP\",400,301, \"DiffuseColor\"\n";
        } else {
            objects += "\tProceduralTexture: 500, \"ProceduralTexture::tweak\", \"\" {\n\t}\n";
            connections += "\tC: \"OP\",500,301, \"EmissiveColor\"\n\tC: \"OP\",400,500, \"Map\"\n";
        }
        break;
    }
    const QByteArray model =
        legacy ? legacySharedModel(kind)
               : "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n" + objects
                     + "}\nConnections:  {\n" + connections + "}\n";
    const QString path = folder + QStringLiteral("/model.fbx");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(model) != model.size())
        return QString();
    return path;
}

} // namespace vxtest
