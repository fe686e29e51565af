#pragma once

// A quad of one material whose textures are given as the model stores them: object name, FileName and
// RelativeFilename as bytes (a name that is not UTF-8 too), each on a material property, written as FBX 7.5
// text (header only: whoever includes it links gtest).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace vxtest {

struct QuadTexture
{
    QByteArray name;     // the object's name, without "Texture::"
    QByteArray fileName; // empty: FileName ""
    QByteArray relative; // empty: RelativeFilename ""
    QByteArray property; // the material property it is connected to: "DiffuseColor", "EmissiveColor"...
};

// Writes the quad to `path`, its textures in the order given (the file's order, which the scene keeps).
inline void writeTexturedQuad(const QString& path, const QList<QuadTexture>& textures)
{
    QByteArray model = "; FBX 7.5.0 project file\n"
                       "FBXHeaderExtension:  {\n\tFBXVersion: 7500\n}\n"
                       "Objects:  {\n"
                       "\tGeometry: 10, \"Geometry::quad\", \"Mesh\" {\n"
                       "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t}\n"
                       "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n"
                       "\t\tLayerElementUV: 0 {\n\t\t\tName: \"map1\"\n"
                       "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                       "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                       "\t\t\tUV: *8 {\n\t\t\t\ta: 0.25,0.25,0.75,0.25,0.75,0.75,0.25,0.75\n\t\t\t}\n"
                       "\t\t\tUVIndex: *4 {\n\t\t\t\ta: 0,1,2,3\n\t\t\t}\n\t\t}\n"
                       "\t\tLayerElementMaterial: 0 {\n\t\t\tMappingInformationType: \"AllSame\"\n"
                       "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                       "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
                       "\t}\n"
                       "\tModel: 20, \"Model::quad\", \"Mesh\" {\n\t}\n"
                       "\tMaterial: 30, \"Material::quad\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n";
    QByteArray connections = "Connections:  {\n\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n\tC: \"OO\",30,20\n";
    for (qsizetype i = 0; i < textures.size(); ++i) {
        const QuadTexture& texture = textures.at(i);
        const QByteArray id = QByteArray::number(40 + i);
        model += "\tTexture: " + id + ", \"Texture::" + texture.name + "\", \"\" {\n\t\tFileName: \"" + texture.fileName
                 + "\"\n\t\tRelativeFilename: \"" + texture.relative + "\"\n\t}\n";
        connections += "\tC: \"OP\"," + id + ",30, \"" + texture.property + "\"\n";
    }
    model += "}\n" + connections + "}\n";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(model), model.size());
}

} // namespace vxtest
