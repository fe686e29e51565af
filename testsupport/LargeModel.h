#pragma once

// A large model written quickly, for tests of what a long read must still answer (a stop, a window
// that goes). Header only: whoever includes it links vx_fbx.
#include "platform/fbx/FbxDocument.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

namespace largemodel {

namespace fbx = vx::fbx;

inline fbx::Node valueNode(const char* name, fbx::Property value)
{
    fbx::Node node(name);
    node.addProperty(std::move(value));
    return node;
}

inline fbx::Node fbxObject(const char* className, std::int64_t id, const char* subClass)
{
    fbx::Node node(className);
    node.addProperty(fbx::Property::fromInt64(id));
    node.addProperty(fbx::Property::fromString(std::string("large\0\1", 7) + className));
    node.addProperty(fbx::Property::fromString(subClass));
    return node;
}

inline fbx::Node link(const char* kind, std::int64_t source, std::int64_t destination, const char* property = nullptr)
{
    fbx::Node c("C");
    c.addProperty(fbx::Property::fromString(kind));
    c.addProperty(fbx::Property::fromInt64(source));
    c.addProperty(fbx::Property::fromInt64(destination));
    if (property)
        c.addProperty(fbx::Property::fromString(property));
    return c;
}

// A binary document of one mesh on one texture: its UVs by control point (u, v pairs), the polygon
// vertex indices (the last of each polygon as ~index) and the texture's file name. With `materialOf`
// (one entry per polygon, 0 or 1) the mesh has two materials, both on the texture, assigned by polygon;
// else one.
inline fbx::Document texturedMesh(const std::vector<double>& uvs, const std::vector<std::int32_t>& indices,
                                  std::size_t controlPoints, const std::string& textureName,
                                  const std::vector<std::int32_t>& materialOf = {})
{
    fbx::Document document(fbx::Document::Format::Binary, 7400);
    fbx::Node header("FBXHeaderExtension");
    header.addChild(valueNode("FBXVersion", fbx::Property::fromInt32(7400)));
    document.root().addChild(header);
    fbx::Node objects("Objects");
    fbx::Node geometry = fbxObject("Geometry", 1, "Mesh");
    geometry.addChild(valueNode("Vertices", fbx::Property::fromDoubles(std::vector<double>(controlPoints * 3))));
    geometry.addChild(valueNode("PolygonVertexIndex", fbx::Property::fromInt32s(indices)));
    fbx::Node uv("LayerElementUV");
    uv.addProperty(fbx::Property::fromInt32(0));
    uv.addChild(valueNode("Name", fbx::Property::fromString("UVMap")));
    uv.addChild(valueNode("MappingInformationType", fbx::Property::fromString("ByControlPoint")));
    uv.addChild(valueNode("ReferenceInformationType", fbx::Property::fromString("Direct")));
    uv.addChild(valueNode("UV", fbx::Property::fromDoubles(uvs)));
    geometry.addChild(uv);
    fbx::Node material("LayerElementMaterial");
    material.addProperty(fbx::Property::fromInt32(0));
    material.addChild(
        valueNode("MappingInformationType", fbx::Property::fromString(materialOf.empty() ? "AllSame" : "ByPolygon")));
    material.addChild(valueNode("ReferenceInformationType", fbx::Property::fromString("IndexToDirect")));
    material.addChild(valueNode(
        "Materials", fbx::Property::fromInt32s(materialOf.empty() ? std::vector<std::int32_t>{0} : materialOf)));
    geometry.addChild(material);
    objects.addChild(geometry);
    objects.addChild(fbxObject("Model", 2, "Mesh"));
    objects.addChild(fbxObject("Material", 3, ""));
    if (!materialOf.empty())
        objects.addChild(fbxObject("Material", 5, ""));
    fbx::Node texture = fbxObject("Texture", 4, "");
    texture.addChild(valueNode("FileName", fbx::Property::fromString(textureName)));
    texture.addChild(valueNode("RelativeFilename", fbx::Property::fromString(textureName)));
    objects.addChild(texture);
    document.root().addChild(objects);
    fbx::Node connections("Connections");
    connections.addChild(link("OO", 2, 0));
    connections.addChild(link("OO", 1, 2));
    connections.addChild(link("OO", 3, 2));
    connections.addChild(link("OP", 4, 3, "DiffuseColor"));
    if (!materialOf.empty()) {
        connections.addChild(link("OO", 5, 2));
        connections.addChild(link("OP", 4, 5, "DiffuseColor"));
    }
    document.root().addChild(connections);
    return document;
}

} // namespace largemodel

// A binary model of one textured mesh of `triangles` triangles that takes seconds to read, yet is
// quick to write and small on disk: its triangles repeat the cells of a 32 x 32 grid, so its arrays
// compress to little, and raw padding gives the file the size its decoded arrays need under the
// reader's memory budget.
inline void writeLargeModel(const QString& path, int triangles)
{
    using namespace largemodel;
    constexpr int side = 32;
    constexpr int points = side + 1;
    std::vector<double> uvs;
    for (int y = 0; y < points; ++y) {
        for (int x = 0; x < points; ++x)
            uvs.insert(uvs.end(), {double(x) / side, double(y) / side});
    }
    std::vector<std::int32_t> indices;
    indices.reserve(std::size_t(triangles) * 3);
    for (int t = 0; t < triangles; ++t) {
        const int cell = (t / 2) % (side * side);
        const int a = cell / side * points + cell % side;
        const int b = a + 1, c = a + points, d = c + 1;
        if (t % 2 == 0)
            indices.insert(indices.end(), {a, b, ~d});
        else
            indices.insert(indices.end(), {a, d, ~c});
    }
    fbx::Document document = texturedMesh(uvs, indices, points * points, "large.png");
    document.root().addChild(
        valueNode("Padding", fbx::Property::fromRaw(std::string(std::size_t(triangles) * 12 / 8, '\0'))));
    document.save(QFile::encodeName(path).toStdString());
}

} // namespace vxtest
