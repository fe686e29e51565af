// Every fixture imports into the scene graph with the meshes, polygons, UV sets, materials, textures
// and embedded media its records hold; the 6.x files present their layer-element textures as
// material channel bindings.
#include "SceneDump.h"
#include "TestSupport.h"
#include "platform/fbx/FbxDocument.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vx;

using namespace fbxscene;
using namespace fbxscenetest;

namespace {

// The int parameter is an index into fixtureFacts, so one test body serves the whole table. The
// import happens in the body rather than in SetUp because it needs only this one test's media
// folder.
class FixtureImport : public ::testing::TestWithParam<int>
{
};

TEST_P(FixtureImport, MatchesTheRecordsOfTheFile)
{
    const FixtureFacts& facts = fixtureFacts[GetParam()];
    // A fresh, empty folder per run lets the file count further down be compared with the embedded
    // media. It must live to the end of the test, since extracted files are looked up in it.
    QTemporaryDir media;
    const ImportResult result = importScene(vxtest::fixturePath(QString::fromUtf8(facts.file)), media.path());
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    const Scene& scene = *result.scene;

    EXPECT_EQ(scene.version(), facts.version);
    EXPECT_EQ(scene.encoding() == Encoding::Ascii, facts.ascii);
    // Counts nodes, not geometries: a mesh shared by three nodes adds three here but one to
    // scene.meshes(), which is why the facts hold both numbers.
    int meshNodes = 0;
    for (const Node* node : scene.nodesInPreOrder())
        meshNodes += node->mesh() ? 1 : 0;
    EXPECT_EQ(meshNodes, facts.meshNodes);
    EXPECT_EQ(scene.meshes().size(), facts.meshes);
    int polygons = 0;
    // The largest number of sets on a single mesh, not a sum: meshes with 1, 2 and 0 sets give 2.
    int maxUvSets = 0;
    for (const Mesh* mesh : scene.meshes()) {
        polygons += mesh->polygonCount();
        maxUvSets = std::max(maxUvSets, int(mesh->uvElements().size()));
        // The link between mesh and node is checked from both ends: a mesh has at least one node,
        // and the nodes it lists point back to it.
        EXPECT_FALSE(mesh->nodes().isEmpty()) << qPrintable(mesh->name());
        for (const Node* node : mesh->nodes())
            EXPECT_EQ(node->mesh(), mesh);
        // Every polygon vertex of the main UV set reads an entry of its direct array.
        if (!mesh->uvElements().isEmpty()) {
            // A negative index means the corner has no UV entry. ASSERT leaves the test at the
            // first such corner, so a broken mesh reports one polygon and vertex instead of
            // thousands. Meshes without UV sets are skipped, as they have no index to read.
            for (int p = 0; p < mesh->polygonCount(); ++p)
                for (int v = 0; v < mesh->polygonSize(p); ++v)
                    ASSERT_GE(mesh->textureUVIndex(p, v), 0) << qPrintable(mesh->name()) << " " << p << " " << v;
        }
    }
    EXPECT_EQ(polygons, facts.polygons);
    EXPECT_EQ(maxUvSets, facts.maxUvSets);
    EXPECT_EQ(scene.materials().size(), facts.materials);
    EXPECT_EQ(scene.fileTextures().size(), facts.textures);

    int embedded = 0;
    for (const Video* video : scene.videos()) {
        // A video without content merely names a file, so it counts neither as embedded nor as
        // something to extract.
        if (!video->hasContent())
            continue;
        ++embedded;
        // Extracted into the folder given, and nowhere else.
        ASSERT_FALSE(video->extractedFile().isEmpty()) << qPrintable(video->name());
        // absolutePath() of the extracted file is its parent folder, while absoluteFilePath() of
        // the media folder is that folder itself; using the same call on both sides would compare
        // different levels.
        EXPECT_EQ(QFileInfo(video->extractedFile()).absolutePath(), QFileInfo(media.path()).absoluteFilePath());
    }
    EXPECT_EQ(embedded, facts.embedded);
    // Catches what the loop cannot: two videos extracted to one name would leave fewer files than
    // the count, and a stray file would leave more.
    EXPECT_EQ(QDir(media.path()).entryList(QDir::Files).size(), embedded);

    // A texture reads its extracted media, else the file its relative name finds beside the FBX.
    const QDir fbxFolder = QFileInfo(vxtest::fixturePath(QString::fromUtf8(facts.file))).dir();
    for (const FileTexture* texture : scene.fileTextures()) {
        // Extracted media win even when a file of the relative name also lies beside the FBX, so
        // this case is settled before the relative name is tried.
        if (texture->video() && !texture->video()->extractedFile().isEmpty()) {
            EXPECT_EQ(texture->fileName(), texture->video()->extractedFile());
            continue;
        }
        // Relative names may be stored with Windows separators, which QDir takes for ordinary
        // characters on other platforms: "textures\a.png" becomes "textures/a.png". replace()
        // edits in place, hence the copy.
        const QString relative = QString(texture->relativeFileName()).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!relative.isEmpty() && QFileInfo(fbxFolder.filePath(relative)).isFile()) {
            // cleanPath folds "..", so "../tex/a.png" beside /f/model/x.fbx is expected as
            // /f/tex/a.png. Textures whose file is not found there are left unchecked, as the
            // expected path is known only for files that exist.
            EXPECT_EQ(texture->fileName(), QDir::cleanPath(fbxFolder.filePath(relative)));
        }
    }
}

// Range leaves out its upper bound, so the indices run from 0 to fixtureCount - 1.
INSTANTIATE_TEST_SUITE_P(AllFixtures, FixtureImport, ::testing::Range(0, fixtureCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names and needs them unique within the suite. A file "x/b-c.v2.fbx"
                             // gives "b-c.v2", then "b_c_v2"; two fixtures with the same base name
                             // in different folders would collide.
                             QString name =
                                 QFileInfo(QString::fromUtf8(fixtureFacts[info.param].file)).completeBaseName();
                             static const QRegularExpression notAlphanumeric(QStringLiteral("[^A-Za-z0-9]"));
                             name.replace(notAlphanumeric, QStringLiteral("_"));
                             return name.toStdString();
                         });

// Takes the media folder as a path, so a caller that passes a QTemporaryDir's path must keep that
// object alive while it uses extracted files.
ImportResult load(const char* file, const QString& media = QString())
{
    return importScene(vxtest::fixturePath(QString::fromUtf8(file)), media);
}

TEST(LegacyImport, LayerElementTexturesBecomeChannelBindingsOfThePolygonsMaterials)
{
    QTemporaryDir media;
    const ImportResult result = load("ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx",
                                     media.path());
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    const Scene& scene = *result.scene;
    // Node A lists its materials in connection order.
    const Node* a = scene.rootNode()->children().at(0);
    // Fatal, because at(0) and at(1) below are out of range on a shorter list. The size checks
    // before constFirst() serve the same purpose.
    ASSERT_EQ(a->materials().size(), 2);
    EXPECT_EQ(a->materials().at(0)->name(), QStringLiteral("Special"));
    EXPECT_EQ(a->materials().at(1)->name(), QStringLiteral("Shared"));
    // Polygons of "Special" use the clouds texture as diffuse colour; "Shared" the checkerboards.
    const Material* special = a->materials().at(0);
    const Material* shared = a->materials().at(1);
    ASSERT_EQ(special->textureSources(QStringLiteral("DiffuseColor")).size(), 1);
    EXPECT_EQ(special->textureSources(QStringLiteral("DiffuseColor")).constFirst().file->name(),
              QStringLiteral("file10"));
    // A channel binding belongs to the material whose polygons use the texture, so a texture on
    // another material's polygons must not show up here.
    EXPECT_TRUE(special->textureSources(QStringLiteral("EmissiveColor")).isEmpty());
    ASSERT_EQ(shared->textureSources(QStringLiteral("Bump")).size(), 1);
    EXPECT_EQ(shared->textureSources(QStringLiteral("Bump")).constFirst().file->name(), QStringLiteral("file6"));
    // Six per-channel UV elements repeat "map1": one UV set.
    ASSERT_EQ(scene.meshes().first()->uvElements().size(), 1);
    EXPECT_EQ(scene.meshes().first()->uvElements().first()->name(), QStringLiteral("map1"));
}

TEST(LegacyImport, AsciiChannelsMatchTheirTextureFiles)
{
    const ImportResult result = load("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx");
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    const Material* material = result.scene->materials().first();
    // Pairs a material channel with the image it must read. The image names differ from row to
    // row, so a swapped pair of channels fails.
    const struct
    {
        const char* channel;
        const char* file;
    } expected[] = {
        {"DiffuseColor", "checkerboard_diffuse.png"},          {"EmissiveColor", "checkerboard_emissive.png"},
        {"AmbientColor", "checkerboard_ambient.png"},          {"SpecularColor", "checkerboard_specular.png"},
        {"TransparentColor", "checkerboard_transparency.png"}, {"ReflectionColor", "checkerboard_reflection.png"}};
    for (const auto& e : expected) {
        const QList<TextureSource> sources = material->textureSources(QString::fromLatin1(e.channel));
        // Exactly one source: a lost binding gives 0 and one added twice gives 2, and both fail
        // before first() is read.
        ASSERT_EQ(sources.size(), 1) << e.channel;
        // Only the last part of the path is compared, since the folder depends on where the
        // fixtures lie.
        EXPECT_EQ(QFileInfo(sources.first().file->fileName()).fileName(), QString::fromLatin1(e.file)) << e.channel;
    }
}

TEST(MaterialImport, ImplementationBindingTableAndItsTextures)
{
    QTemporaryDir media;
    const ImportResult result = load("ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx",
                                     media.path());
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    const Material* material = nullptr;
    // The material is found by name rather than by position; the pointer stays null when no name
    // matches, which the assertion after the loop reports.
    for (const Material* m : result.scene->materials())
        if (m->name() == QStringLiteral("Standard_BaseTextureMaterial"))
            material = m;
    ASSERT_TRUE(material);
    const Implementation* implementation = material->implementation();
    ASSERT_TRUE(implementation);
    EXPECT_EQ(implementation->shadingLanguage(), QStringLiteral("StandardSSL"));
    EXPECT_EQ(implementation->renderApi(), QStringLiteral("OSL"));
    ASSERT_TRUE(implementation->rootTable());
    // The loop alone would pass on a table that lacks the entry, so the flag records that it was
    // seen.
    bool bound = false;
    for (const BindingTable::Entry& entry : implementation->rootTable()->entries()) {
        if (entry.source == QStringLiteral("Maya|baseColor")) {
            EXPECT_EQ(entry.sourceType, QStringLiteral("FbxPropertyEntry"));
            bound = true;
        }
    }
    EXPECT_TRUE(bound);
    // The key is the same string as the table entry's source, so channels named by a shading
    // implementation are looked up just like "DiffuseColor".
    const QList<TextureSource> sources = material->textureSources(QStringLiteral("Maya|baseColor"));
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources.first().kind, TextureSource::File);
    EXPECT_EQ(sources.first().file->name(), QStringLiteral("file3"));
    // A material without implementation has none, and its shading model as stored.
    EXPECT_EQ(result.scene->materials().first()->implementation(), nullptr);
    EXPECT_EQ(result.scene->materials().first()->shadingModel(), QStringLiteral("lambert"));
}

TEST(MaterialImport, LayeredTextureAndTextureTransforms)
{
    const ImportResult result = load("ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx");
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    const Material* material = result.scene->materials().first();
    const QList<TextureSource> diffuse = material->textureSources(QStringLiteral("DiffuseColor"));
    // The layers count as one source of the channel, marked by its kind, and not as one source per
    // layer.
    ASSERT_EQ(diffuse.size(), 1);
    EXPECT_EQ(diffuse.first().kind, TextureSource::Layered);
    for (const FileTexture* texture : result.scene->fileTextures()) {
        if (texture->name() == QStringLiteral("file4")) {
            // These values differ from the defaults checked for file3 below, so they can only come
            // from what the file stores.
            EXPECT_DOUBLE_EQ(texture->translationU(), 0.5);
            EXPECT_DOUBLE_EQ(texture->rotationW(), 45.0);
            EXPECT_EQ(texture->uvSet(), QStringLiteral("map2"));
        } else if (texture->name() == QStringLiteral("file3")) {
            // Properties the texture leaves out come from the template, then the defaults.
            EXPECT_DOUBLE_EQ(texture->scaleU(), 1.0);
            EXPECT_DOUBLE_EQ(texture->translationV(), 0.0);
            EXPECT_FALSE(texture->swapUV());
        }
    }
}

TEST(SceneImport, InstancedGeometryIsOneMeshNamedByItsFirstNode)
{
    const ImportResult result = load("ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx");
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    // Each mesh adds its nodes beyond the first, so a mesh on three nodes adds 2. The sum equals
    // mesh nodes minus meshes, here 4.
    int shared = 0;
    for (const Mesh* mesh : result.scene->meshes())
        shared += int(mesh->nodes().size()) - 1;
    EXPECT_EQ(shared, 38 - 34); // mesh nodes over geometries
}

TEST(SceneImport, UnreadableFilesFailWithAReason)
{
    QTemporaryDir dir;
    // The last case gives its length, 20 characters of text plus 7 bytes, because the literal
    // holds zero bytes at which a plain char pointer constructor would stop.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.fbx", QByteArray()},
        {"text.fbx", QByteArray("hello world\n")},
        {"truncated.fbx", QByteArray("Kaydara FBX Binary  \x00\x1a\x00\xe8\x1c\x00\x00", 27)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the buffered bytes, so the import reads the complete file from disk. The
        // empty case still creates a file of zero length, unlike the missing one after the loop.
        file.close();
        const ImportResult result = importScene(path, dir.filePath(QStringLiteral("media")));
        EXPECT_FALSE(result.scene) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
    }
    EXPECT_FALSE(importScene(dir.filePath(QStringLiteral("missing.fbx")), QString()).error.isEmpty());
}

} // namespace

namespace {

// Corrupts the compressed data of the first array named `arrayNode` in the fixture and saves the bytes.
QString withCorruptArray(const QTemporaryDir& dir, const char* fixture, const char* arrayNode)
{
    const QString source = vxtest::fixturePath(QString::fromUtf8(fixture));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    // Parsed only to learn where the arrays lie. It reads the same file as `bytes`, so a
    // property's offset is also an index into `bytes`.
    const fbx::Document document = fbx::Document::load(QFile::encodeName(source).toStdString());
    // An explicit stack walks the tree depth first, taking the last child pushed first, so the
    // match used is the first in that order and not necessarily in file order. The pointers stay
    // valid because the document outlives the loop.
    std::vector<const fbx::Node*> stack{&document.root()};
    while (!stack.empty()) {
        const fbx::Node* node = stack.back();
        stack.pop_back();
        if (node->name() == arrayNode && node->propertyCount() == 1 && node->property(0).isArray()) {
            // type code, element count, encoding, stored length, then the zlib stream
            const qsizetype at = qsizetype(node->property(0).offset());
            // One byte of type code and four of element count put the encoding at offset 5; 1
            // there means compressed.
            if (bytes.at(at + 5) != 1)
                return QString(); // stored raw: nothing to break
            // The array header takes 1 + 4 + 4 + 4 = 13 bytes and the zlib header 2 more, so at
            // most ten bytes from at + 15 are inverted. The lengths stay as they were, so the
            // record structure still parses and only decompressing this array fails.
            for (qsizetype i = at + 13 + 2; i < at + 13 + 12 && i < bytes.size(); ++i)
                bytes[i] = char(~bytes[i]);
            // Named after the array, so the UV and Normals variants can share one folder without
            // overwriting each other.
            const QString path = dir.filePath(QString::fromLatin1(arrayNode) + QStringLiteral(".fbx"));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                return QString();
            out.write(bytes);
            return path;
        }
        for (const fbx::Node& child : node->children())
            stack.push_back(&child);
    }
    return QString();
}

TEST(SceneImport, CorruptArrayFailsOnlyWhenTheSceneNeedsIt)
{
    QTemporaryDir dir;
    const char* fixture = "blender_pbr_channels/blender_pbr_channels.fbx";
    const QString brokenUvs = withCorruptArray(dir, fixture, "UV");
    ASSERT_FALSE(brokenUvs.isEmpty());
    // The scene needs the UVs, so the damage must surface as a failed import with a reason, not as
    // a mesh without UVs.
    const ImportResult failed = importScene(brokenUvs, QString());
    EXPECT_FALSE(failed.scene);
    EXPECT_FALSE(failed.error.isEmpty());

    // Normals are not the scene's business: the file imports and saves them back as they were.
    const QString brokenNormals = withCorruptArray(dir, fixture, "Normals");
    ASSERT_FALSE(brokenNormals.isEmpty());
    const ImportResult result = importScene(brokenNormals, QString());
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    QString error;
    const QString out = dir.filePath(QStringLiteral("out.fbx"));
    ASSERT_TRUE(exportScene(*result.scene, out, {}, &error)) << qPrintable(error);
    QFile a(brokenNormals), b(out);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal bytes mean the damaged array was copied through without being decoded and compressed
    // anew. Comparing inside EXPECT_TRUE also keeps a failure from printing both files.
    EXPECT_TRUE(a.readAll() == b.readAll());
}

} // namespace

namespace {

// Returns an empty path when the file cannot be opened or is written short. Opening truncates, so
// the loop below can reuse one name; the file is closed on return, before the caller imports it.
QString saved(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Files before FBX 6.1 in the 6.x layout read as their 6.1 originals; others are refused by name,
// never shown as an empty scene.
TEST(OldVersionImport, SixLayoutReadsAndOtherLayoutsAreRefused)
{
    QTemporaryDir dir;
    QFile ascii(
        vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx")));
    ASSERT_TRUE(ascii.open(QIODevice::ReadOnly));
    const QByteArray text = ascii.readAll();
    // The unmodified file is the reference: the older variants differ from it only in their
    // version text, so their counts must agree.
    const ImportResult original = importScene(ascii.fileName(), QString());
    ASSERT_TRUE(original.scene) << qPrintable(original.error);
    for (const char* version : {"6.0.0", "5.8.0"}) {
        SCOPED_TRACE(version);
        QByteArray older = text;
        // Turns the dotted version into the four-digit number the file stores: "6.0.0" becomes
        // "600", then "6000"; "5.8.0" becomes "5800".
        const QByteArray number = QByteArray(version).replace(".", "").append('0').left(4);
        older.replace("; FBX 6.1.0 project file", "; FBX " + QByteArray(version) + " project file");
        older.replace("FBXVersion: 6100", "FBXVersion: " + number);
        const ImportResult result = importScene(saved(dir, QStringLiteral("old.fbx"), older), QString());
        ASSERT_TRUE(result.scene) << qPrintable(result.error);
        // Also proves that the replacement took effect: had the text not matched, the version
        // would still read 6100.
        EXPECT_EQ(result.scene->version(), number.toInt());
        ASSERT_EQ(result.scene->meshes().size(), original.scene->meshes().size());
        EXPECT_EQ(result.scene->meshes().first()->uvElements().size(),
                  original.scene->meshes().first()->uvElements().size());
        EXPECT_EQ(result.scene->materials().size(), original.scene->materials().size());
        EXPECT_EQ(result.scene->fileTextures().size(), original.scene->fileTextures().size());
    }

    // A 3.0 binary as 3ds Max 6 writes it: neither "Objects" nor a header extension.
    fbx::Document binary(fbx::Document::Format::Binary, 3000);
    // A model placed directly under the root is what sets this layout apart; a reader looking for
    // "Objects" would find nothing and could return an empty scene.
    binary.root().addChild(fbx::Node("Model")).addProperty(fbx::Property::fromString("Box01"));
    const std::string bytes = binary.toBytes();
    // The size is passed along because binary FBX contains zero bytes.
    const ImportResult refused = importScene(
        saved(dir, QStringLiteral("max6.fbx"), QByteArray(bytes.data(), qsizetype(bytes.size()))), QString());
    EXPECT_FALSE(refused.scene);
    // The message must name the version in readable form, 3000 as "3.0", so that the user learns
    // why the file was refused.
    EXPECT_TRUE(refused.error.contains(QStringLiteral("FBX 3.0 file"))) << qPrintable(refused.error);
}

} // namespace
