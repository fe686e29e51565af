// A project maps a model's texture by its key: the key goes to the texture a mesh reads, textures naming one
// file share it however they spell the name and whichever of them embeds the file, and a file the folder
// search finds is one texture's only.
#include "ExportTestSupport.h"
#include "ModelFiles.h"
#include "RefusedTextures.h"
#include "TexturedQuad.h"

#include "model/project/TextureFileMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

using namespace vx;
using namespace exporttest;

namespace {

struct KeyedTexture
{
    QByteArray name;     // the object's name, without "Texture::"
    QByteArray fileName; // FileName
    QByteArray relative; // RelativeFilename
    int material;        // on that material's DiffuseColor; -1: connected to nothing
    QByteArray embedded; // the bytes its video holds as Content; empty: no video
};

// Writes `quads` quads, each a mesh of its own on material i, and `materials` materials (those from `quads` on
// used by no mesh), with the textures in the order given.
void writeQuads(const QString& path, int quads, int materials, const QList<KeyedTexture>& textures)
{
    QByteArray objects;
    QByteArray connections;
    for (int i = 0; i < quads; ++i) {
        const QByteArray n = QByteArray::number(i);
        objects += "\tGeometry: 10" + n + ", \"Geometry::quad" + n
                   + "\", \"Mesh\" {\n"
                     "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t}\n"
                     "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n"
                     "\t\tLayerElementUV: 0 {\n\t\t\tName: \"map1\"\n"
                     "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                     "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                     "\t\t\tUV: *8 {\n\t\t\t\ta: 0.25,0.25,0.75,0.25,0.75,0.75,0.25,0.75\n\t\t\t}\n"
                     "\t\t\tUVIndex: *4 {\n\t\t\t\ta: 0,1,2,3\n\t\t\t}\n\t\t}\n"
                     "\t\tLayerElementMaterial: 0 {\n\t\t\tMappingInformationType: \"AllSame\"\n"
                     "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
                     "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n\t}\n"
                     "\tModel: 20"
                   + n + ", \"Model::quad" + n + "\", \"Mesh\" {\n\t}\n";
        connections += "\tC: \"OO\",20" + n + ",0\n\tC: \"OO\",10" + n + ",20" + n + "\n\tC: \"OO\",30" + n + ",20" + n
                       + "\n";
    }
    for (int i = 0; i < materials; ++i)
        objects += "\tMaterial: 30" + QByteArray::number(i) + ", \"Material::mat" + QByteArray::number(i)
                   + "\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n";
    for (qsizetype i = 0; i < textures.size(); ++i) {
        const KeyedTexture& texture = textures.at(i);
        const QByteArray n = QByteArray::number(i);
        const QByteArray names = "\t\tFileName: \"" + texture.fileName + "\"\n\t\tRelativeFilename: \""
                                 + texture.relative + "\"\n";
        if (!texture.embedded.isEmpty()) {
            objects += "\tVideo: 50" + n + ", \"Video::clip" + n + "\", \"Clip\" {\n\t\tType: \"Clip\"\n"
                       + QByteArray(names).replace("FileName", "Filename") + "\t\tContent: ,\n\t\t\""
                       + texture.embedded.toBase64() + "\"\n\t}\n";
            connections += "\tC: \"OO\",50" + n + ",40" + n + "\n";
        }
        objects += "\tTexture: 40" + n + ", \"Texture::" + texture.name + "\", \"\" {\n" + names + "\t}\n";
        if (texture.material >= 0)
            connections += "\tC: \"OP\",40" + n + ",30" + QByteArray::number(texture.material) + ", \"DiffuseColor\"\n";
    }
    const QByteArray model = "; FBX 7.5.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7500\n}\nObjects:  {\n"
                             + objects + "}\nConnections:  {\n" + connections + "}\n";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(model), model.size());
}

QByteArray pngOf(QRgb colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString colourName(QRgb colour)
{
    if (colour == qRgb(255, 0, 0))
        return QStringLiteral("red");
    if (colour == qRgb(0, 255, 0))
        return QStringLiteral("green");
    return QString::number(colour & 0xffffff, 16);
}

// For each mesh of the saved model, the colours its texture of the type shows at points inside its polygons,
// read through the saved UVs.
QStringList coloursRead(const QString& savedModel, const QString& type = QStringLiteral("DiffuseColor"))
{
    Project project;
    const QSharedPointer<GraphicsModelFile> saved = loadModel(project, savedModel);
    if (!saved)
        return {QStringLiteral("not loaded")};
    QStringList read;
    for (Mesh* mesh : saved->scene()->meshes()) {
        QSet<QString> colours;
        for (PolygonList* list : mesh->polygonLists()) {
            const Texture* texture = list->material()->textureByOrigType(type);
            const QImage image = texture ? QImage(texture->fileName(false)).convertToFormat(QImage::Format_RGB32)
                                         : QImage();
            if (image.isNull()) {
                colours.insert(QStringLiteral("no image"));
                continue;
            }
            for (const QPolygonF& polygon : list->polygons())
                for (const QPointF& point : samplePoints(polygon))
                    colours.insert(colourName(image.pixel(texelAt(point, image.size()))));
        }
        QStringList sorted(colours.cbegin(), colours.cend());
        sorted.sort();
        read.append(sorted.join(QLatin1Char('+')));
    }
    return read;
}

// A project holding a mapping of `key` in the model to `mapped`, as one read from its file, and the model.
QSharedPointer<Project> projectMapping(const QString& model, const QString& key, const QString& mapped,
                                       const QString& output)
{
    auto project = QSharedPointer<Project>::create();
    project->outputSettings()->setOutputDirectory(output);
    project->outputSettings()->setMaxTextureSize(1024);
    auto* older = new TextureFileMapping(project.data(), model, model + QLatin1Char(':') + key);
    older->setMappedFileName(mapped);
    project->textureFiles()->addWithoutUndo(older);
    auto* file = new GraphicsModelFile(project.data());
    EXPECT_TRUE(file->load(model)) << model.toStdString();
    project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    return project;
}

QString packed(const QSharedPointer<Project>& project)
{
    PackerJob job;
    try {
        job.run(project);
    } catch (const Error& error) {
        return error.toString();
    }
    return QString();
}

// The project's mappings as "texture=mapped file".
QStringList mappingsOf(const Project& project)
{
    QStringList result;
    const TextureFileList* list = project.textureFiles();
    for (int i = 0; i < list->count(); ++i)
        result.append(list->at(i)->property<PropertyString>(QStringLiteral("texture"))->value() + QLatin1Char('=')
                      + list->at(i)->mappedFileName());
    return result;
}

} // namespace

// Regression: keys were ranked over all the model's textures, so an unused texture of the same last name that
// came first took the key a project written before stores, and the project's file went to it: the texture the
// mesh reads was packed from its own file, and a save kept the mapping on the unused key. The mapping reaches
// the texture the mesh reads, and stays on its key.
TEST(TextureKeys, AnOlderProjectsMappingReachesTheTextureAMeshReadsWhereAnUnusedOneOfItsNameComesFirst)
{
    const struct
    {
        const char* what;
        int material;
    } cases[] = {{"on a material no mesh uses", 1}, {"connected to nothing", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
        writeQuads(model, 1, 2,
                   {{"spare", "body/diffuse.png", "body\\diffuse.png", c.material, {}},
                    {"used", "head/diffuse.png", "head\\diffuse.png", 0, {}}});
        vxtest::paintTexture(temp.filePath(QStringLiteral("m/body/diffuse.png")), qRgb(0, 0, 255));
        vxtest::paintTexture(temp.filePath(QStringLiteral("m/head/diffuse.png")), qRgb(0, 255, 0));
        const QString chosen = temp.filePath(QStringLiteral("chosen/diffuse.png"));
        vxtest::paintTexture(chosen, qRgb(255, 0, 0));

        const QString out = temp.filePath(QStringLiteral("out"));
        const QSharedPointer<Project> project = projectMapping(model, QStringLiteral("diffuse.png"), chosen, out);
        ASSERT_EQ(packed(project), QString());
        EXPECT_EQ(coloursRead(out + QStringLiteral("/model.fbx")), QStringList{QStringLiteral("red")});
        project->removeUnusedEntries();
        EXPECT_EQ(mappingsOf(*project), QStringList{QStringLiteral("diffuse.png=") + chosen});
    }
}

// Regression: a texture read from the copy its model embeds was keyed apart from those naming the same file
// on disk, and one file named two ways was keyed twice: a project's mapping of the name reached only some of
// the materials. The four textures take one key and one mapping, and the mapped file reaches every mesh.
TEST(TextureKeys, TexturesNamingOneFileShareOneKeyHoweverTheyNameItAndWhicheverEmbedsIt)
{
    QTemporaryDir temp;
    const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
    const QByteArray green = pngOf(qRgb(0, 255, 0));
    writeQuads(model, 4, 4,
               {{"embedded", "D:\\maya\\textures\\chart.png", "textures\\chart.png", 0, green},
                {"plain", "D:\\maya\\textures\\chart.png", "textures\\chart.png", 1, {}},
                {"dotted", "./textures/chart.png", "./textures/chart.png", 2, {}},
                {"slashed", "textures/chart.png", "textures//chart.png", 3, {}}});
    vxtest::paintTexture(temp.filePath(QStringLiteral("m/textures/chart.png")), qRgb(0, 255, 0));

    Project loaded;
    GraphicsModelFile* file = vxtest::addModel(loaded, model);
    ASSERT_NE(file, nullptr);
    const QList<Texture*> textures = file->scene()->allTextures();
    ASSERT_EQ(textures.size(), 4);
    for (const Texture* texture : textures) {
        EXPECT_EQ(texture->textureId(), model + QStringLiteral(":chart.png"));
        EXPECT_EQ(texture->fileMapping(), textures.first()->fileMapping());
    }
    EXPECT_EQ(mappingsOf(loaded), QStringList{QStringLiteral("chart.png=")});

    const QString chosen = temp.filePath(QStringLiteral("chosen/chart.png"));
    vxtest::paintTexture(chosen, qRgb(255, 0, 0));
    const QString out = temp.filePath(QStringLiteral("out"));
    const QSharedPointer<Project> project = projectMapping(model, QStringLiteral("chart.png"), chosen, out);
    ASSERT_EQ(packed(project), QString());
    EXPECT_EQ(coloursRead(out + QStringLiteral("/model.fbx")), QStringList(4, QStringLiteral("red")));
}

// Regression: the folder search matched a name's last part only, so "body/diffuse.png" and "head/diffuse.png",
// neither where the model says, were both found as the first "diffuse.png" of the walk, and the head's texels
// were the body's. The file whose folders repeat the name's is found for each; a file found for one texture, or
// read by one where the model names it, is never found for the other, which is then missing.
TEST(TextureKeys, TexturesFoundByTheFolderSearchArePackedEachFromItsOwn)
{
    const vxtest::QuadTexture body{"body", "C:\\art\\body\\diffuse.png", "body\\diffuse.png", "DiffuseColor"};
    const vxtest::QuadTexture head{"head", "C:\\art\\head\\diffuse.png", "head\\diffuse.png", "EmissiveColor"};
    const struct
    {
        const char* what;
        bool bodyFirst;
        const char* bodyAt; // below the model's folder
        const char* headAt; // empty: nowhere
    } cases[] = {
        {"both in a texture folder, the body's first", true, "tex/body/diffuse.png", "tex/head/diffuse.png"},
        {"both in a texture folder, the head's first", false, "tex/body/diffuse.png", "tex/head/diffuse.png"},
        {"the head's nowhere, the body's found", false, "tex/body/diffuse.png", ""},
        {"the head's nowhere, the body's where the model names it", true, "body/diffuse.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
        vxtest::writeTexturedQuad(model, c.bodyFirst ? QList{body, head} : QList{head, body});
        vxtest::paintTexture(temp.filePath(QStringLiteral("m/") + QLatin1String(c.bodyAt)), qRgb(0, 255, 0));
        if (*c.headAt)
            vxtest::paintTexture(temp.filePath(QStringLiteral("m/") + QLatin1String(c.headAt)), qRgb(255, 0, 0));

        const QString out = temp.filePath(QStringLiteral("out"));
        const QString refusal = packedInto({model}, out);
        if (!*c.headAt) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("head/diffuse.png"))) << refusal.toStdString();
            continue;
        }
        ASSERT_EQ(refusal, QString());
        const QString saved = out + QStringLiteral("/model.fbx");
        EXPECT_EQ(coloursRead(saved, QStringLiteral("DiffuseColor")), QStringList{QStringLiteral("green")});
        EXPECT_EQ(coloursRead(saved, QStringLiteral("EmissiveColor")), QStringList{QStringLiteral("red")});
    }
}
