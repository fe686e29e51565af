// Small documents made in memory for what the fixtures do not show: a video shared by textures that
// are renamed apart, and embedded media whose names try to leave the extraction folder.
#include "platform/fbx/FbxDocument.h"
#include "platform/fbxscene/MediaFiles.h"
#include "platform/fbxscene/SceneGraph.h"

#include "HostileNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

using namespace vx;

using namespace fbxscene;

namespace {

// Builds a document of one version and encoding with textures and videos, written in the layout of
// that version: 7.x objects keyed by id ("name\0\1Class" in binary), 6.x objects keyed by "Class::Name".
class DocumentMaker
{
public:
    // A version below 7000 selects the 6.x layout, in which objects carry no id and connections
    // name their ends. The header is added to the root at once, while objects and connections are
    // gathered apart until save().
    DocumentMaker(fbx::Document::Format format, int version)
        : mDocument(format, std::uint32_t(version))
        , mLegacy(version < 7000)
        , mBinary(format == fbx::Document::Format::Binary)
    {
        fbx::Node header("FBXHeaderExtension");
        fbx::Node v("FBXVersion");
        v.addProperty(fbx::Property::fromInt32(version));
        header.addChild(v);
        mDocument.root().addChild(header);
        mObjects = fbx::Node("Objects");
        mConnections = fbx::Node("Connections");
    }

    // The form follows the encoding alone, so a binary 6.x document uses the separator too: "clip"
    // of class "Video" becomes "clip\0\1Video" in binary and "Video::clip" in ASCII. The explicit
    // length 2 is needed because a string built from the bare literal would end at its leading
    // NUL.
    std::string key(const std::string& name, const std::string& className) const
    {
        return mBinary ? name + std::string("\0\1", 2) + className : className + "::" + name;
    }

    // The content is written as one raw value per chunk, as some writers split large media.
    void addVideo(int64_t id, const std::string& name, const std::string& fileName,
                  const std::vector<std::string>& chunks)
    {
        fbx::Node video = object("Video", id, name, "Clip");
        video.addChild(stringNode("Filename", fileName));
        video.addChild(stringNode("RelativeFilename", fileName));
        // Without chunks the Content node is left out altogether, which gives a video that only
        // names a file and embeds nothing.
        if (!chunks.empty()) {
            fbx::Node node("Content");
            for (const std::string& chunk : chunks)
                node.addProperty(fbx::Property::fromRaw(chunk));
            video.addChild(node);
        }
        mObjects.addChild(video);
    }
    // Takes the whole content as one value. Empty content becomes an empty chunk list, not a list
    // with one empty chunk, so no Content node is written.
    void addVideo(int64_t id, const std::string& name, const std::string& fileName, const std::string& content)
    {
        addVideo(id, name, fileName, content.empty() ? std::vector<std::string>() : std::vector<std::string>{content});
    }

    void addTexture(int64_t id, const std::string& name, const std::string& fileName, const std::string& media = "")
    {
        fbx::Node texture = object("Texture", id, name, "");
        // The reference is built by the same key() as the video's own name, so the two match in
        // both encodings. With no media name given, only a connection ties the texture to its
        // video.
        if (!media.empty())
            texture.addChild(stringNode("Media", key(media, "Video")));
        texture.addChild(stringNode("FileName", fileName));
        texture.addChild(stringNode("RelativeFilename", fileName));
        mObjects.addChild(texture);
    }

    // The source comes first, and for media that is the video, with the texture as destination.
    // The 6.x layout uses only the names and classes and the 7.x layout only the ids, so a caller
    // that knows its version may leave the other arguments without meaning.
    void connect(int64_t source, const std::string& sourceName, const std::string& sourceClass, int64_t destination,
                 const std::string& destinationName, const std::string& destinationClass)
    {
        fbx::Node c(mLegacy ? "Connect" : "C");
        c.addProperty(fbx::Property::fromString("OO"));
        if (mLegacy) {
            c.addProperty(fbx::Property::fromString(key(sourceName, sourceClass)));
            c.addProperty(fbx::Property::fromString(key(destinationName, destinationClass)));
        } else {
            c.addProperty(fbx::Property::fromInt64(source));
            c.addProperty(fbx::Property::fromInt64(destination));
        }
        mConnections.addChild(c);
    }

    // Call this once, after the last object and connection: it adds both gathered nodes to the
    // root, and a second call would add them again. The path is returned so that the call can
    // stand directly inside importScene().
    QString save(const QString& path)
    {
        mDocument.root().addChild(mObjects);
        mDocument.root().addChild(mConnections);
        mDocument.save(QFile::encodeName(path).toStdString());
        return path;
    }

private:
    // The order of the properties matters: the id, where there is one, comes first, then the name
    // key, then the subclass. mediaOf() relies on this order when it looks for the name.
    fbx::Node object(const char* className, int64_t id, const std::string& name, const char* subClass) const
    {
        fbx::Node node(className);
        if (!mLegacy)
            node.addProperty(fbx::Property::fromInt64(id));
        node.addProperty(fbx::Property::fromString(key(name, className)));
        node.addProperty(fbx::Property::fromString(subClass));
        return node;
    }

    static fbx::Node stringNode(const char* name, const std::string& value)
    {
        fbx::Node node(name);
        node.addProperty(fbx::Property::fromString(value));
        return node;
    }

    fbx::Document mDocument;
    // Set for versions below 7000; decides both whether object() writes an id and how connect()
    // refers to its ends.
    bool mLegacy;
    bool mBinary;
    // Filled by the add methods and by connect(), and part of the document only once save() has
    // run.
    fbx::Node mObjects;
    fbx::Node mConnections;
};

// Returns the first texture of that name, or null when there is none, so callers assert the result
// before using it. The pointer comes from the scene and must not be used after the scene is gone.
const FileTexture* textureNamed(const Scene& scene, const QString& name)
{
    for (const FileTexture* texture : scene.fileTextures())
        if (texture->name() == name)
            return texture;
    return nullptr;
}

// The video name a texture's "Media" record gives.
QString mediaOf(const Scene& scene, const QString& textureName)
{
    // Reads the node tree instead of the scene's objects, so that the record itself is checked and
    // not the link the scene made from it. The tree must have an Objects node.
    const fbx::Node* objects = scene.document().root().findChild("Objects");
    for (const fbx::Node& node : objects->children()) {
        if (node.name() != "Texture")
            continue;
        // In 6.x the name is property 0. In 7.x property 0 is the numeric id and the name follows
        // at 1.
        const std::size_t nameIndex = node.property(0).isString() ? 0 : 1;
        if (QString::fromStdString(fbx::Property::splitObjectName(node.property(nameIndex).toString()).first)
            != textureName)
            continue;
        const fbx::Node* media = node.findChild("Media");
        // A texture without the record gives a null string, the same result as an unknown texture
        // name, so a comparison with a video's real name fails in both cases.
        return media ? QString::fromStdString(fbx::Property::splitObjectName(media->property(0).toString()).first)
                     : QString();
    }
    return QString();
}

// One document layout to run the split test on. A case that lists only format and version gets the
// video name "clip".
struct SplitCase
{
    fbx::Document::Format format;
    int version;
    const char* video = "clip";
};

class SharedVideoSplit : public ::testing::TestWithParam<SplitCase>
{
};

// Two textures share video 10, and only the first is given new file names. After an export and a
// second import there must be two videos, the new one with the new names and the other as it was.
TEST_P(SharedVideoSplit, RenamingOneTextureGivesItAVideoOfItsOwn)
{
    QTemporaryDir dir;
    const std::string clip = GetParam().video;
    DocumentMaker maker(GetParam().format, GetParam().version);
    maker.addVideo(10, clip, "wood.png", "");
    maker.addTexture(20, "first", "wood.png", clip);
    maker.addTexture(30, "second", "wood.png", clip);
    maker.connect(10, clip, "Video", 20, "first", "Texture");
    maker.connect(10, clip, "Video", 30, "second", "Texture");
    const QString path = maker.save(dir.filePath(QStringLiteral("shared.fbx")));

    ImportResult result = importScene(path, QString());
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    ASSERT_EQ(result.scene->videos().size(), 1);
    FileTexture* first = result.scene->fileTextures().first();
    // Confirms that the textures still share one video after the import. Otherwise two videos at
    // the end would say nothing about what the export did.
    ASSERT_EQ(first->video(), result.scene->fileTextures().last()->video());
    first->setFileName(QStringLiteral("/out/atlas.png"));
    first->setRelativeFileName(QStringLiteral("atlas.png"));

    QString error;
    // Exported under another name, so the second import reads what the export wrote and not the
    // input document.
    const QString out = dir.filePath(QStringLiteral("out.fbx"));
    ASSERT_TRUE(exportScene(*result.scene, out, {}, &error)) << qPrintable(error);
    const ImportResult again = importScene(out, QString());
    ASSERT_TRUE(again.scene) << qPrintable(again.error);
    ASSERT_EQ(again.scene->videos().size(), 2);
    // Looked up by name, so the test does not depend on the order of textures in the exported
    // file.
    const FileTexture* renamed = textureNamed(*again.scene, QStringLiteral("first"));
    const FileTexture* kept = textureNamed(*again.scene, QStringLiteral("second"));
    ASSERT_TRUE(renamed && kept && renamed->video() && kept->video());
    EXPECT_NE(renamed->video(), kept->video());
    EXPECT_EQ(renamed->video()->fileName(), QStringLiteral("/out/atlas.png"));
    EXPECT_EQ(renamed->video()->relativeFileName(), QStringLiteral("atlas.png"));
    // The texture that was not renamed must keep the old name both in its own record and in its
    // video, which shows that the change did not spread through the shared video.
    EXPECT_EQ(kept->storedFileName(), QStringLiteral("wood.png"));
    EXPECT_EQ(kept->video()->fileName(), QStringLiteral("wood.png"));
    // Each texture's "Media" names its own video; in the 6.x layout, where a video is known by its name,
    // the copy's is the original's (as it is) with a number.
    for (const FileTexture* texture : {renamed, kept})
        EXPECT_EQ(mediaOf(*again.scene, texture->name()), texture->video()->name()) << qPrintable(texture->name());
    const QString original = QString::fromStdString(clip);
    // Sorted because the test leaves open which of the two textures ends up with the copy. The
    // original name is a prefix of the numbered one and therefore sorts first.
    QStringList names{renamed->video()->name(), kept->video()->name()};
    names.sort();
    // For "clip%1" in a 6.x document this expects "clip%1" and "clip%1_1". In 7.x the ids tell the
    // videos apart, so both may stay "clip".
    const QStringList expected = GetParam().version < 7000 ? QStringList{original, original + QStringLiteral("_1")}
                                                           : QStringList{original, original};
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, SharedVideoSplit,
                         ::testing::Values(SplitCase{fbx::Document::Format::Binary, 7400},
                                           SplitCase{fbx::Document::Format::Ascii, 7500},
                                           SplitCase{fbx::Document::Format::Binary, 6100},
                                           SplitCase{fbx::Document::Format::Ascii, 6100},
                                           // A name is text, never a format.
                                           SplitCase{fbx::Document::Format::Binary, 6100, "clip%1"},
                                           SplitCase{fbx::Document::Format::Ascii, 6100, "%1%2"}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             // The index at the end keeps the test names unique, as 6100 occurs
                             // twice in each encoding: "Binary6100_2" uses the default video name
                             // and "Binary6100_4" uses "clip%1".
                             return std::string(info.param.format == fbx::Document::Format::Binary ? "Binary" : "Ascii")
                                    + std::to_string(info.param.version) + "_" + std::to_string(info.index);
                         });

// Imports eight videos whose stored names hold parent steps, absolute paths, control characters or
// nothing, then checks the file behind the planted link, the parent folder and the media folder in
// turn.
TEST(MediaExtraction, StoredNamesCannotLeaveTheFolder)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    // A link planted in the folder under a name the file will ask for, pointing outside.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // The link must exist before the import, so that its name is already taken when the first
    // "evil.png" is extracted.
    ASSERT_TRUE(QFile::link(outside, media + QStringLiteral("/evil.png")));

    // Five of these end in "evil.png" after a slash or backslash, so they compete for one name
    // with each other and with the link. The name ".." and the empty one leave nothing usable and
    // need a made-up name.
    const std::string hostile[] = {"../../evil.png",
                                   "/etc/evil.png",
                                   "C:\\x\\..\\..\\evil.png",
                                   "..\\..\\evil.png",
                                   "..",
                                   std::string("a\x01\x7f\nb.png"),
                                   "textures/../../../evil.png",
                                   ""};
    DocumentMaker maker(fbx::Document::Format::Binary, 7400);
    int64_t id = 100;
    for (const std::string& name : hostile) {
        // Ids run 100, 110 and so on up to 170, with each texture at its video's id plus one, so
        // no two objects share an id.
        maker.addVideo(id, "v" + std::to_string(id), name, "payload");
        maker.addTexture(id + 1, "t" + std::to_string(id), name);
        // The names can be empty because a 7400 document is connected by ids alone.
        maker.connect(id, "", "Video", id + 1, "", "Texture");
        id += 10;
    }
    const QString path = maker.save(dir.filePath(QStringLiteral("hostile.fbx")));
    const ImportResult result = importScene(path, media);
    ASSERT_TRUE(result.scene) << qPrintable(result.error);

    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // Had a file been written through the link, this would read "payload".
    EXPECT_EQ(target.readAll(), QByteArray("keep"));
    // Everything landed inside the folder, as new files, one per video.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("hostile.fbx"), QStringLiteral("media"), QStringLiteral("outside.txt")}));
    const QFileInfoList files = QDir(media).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    // Eight extracted files and the link make nine. A lower count would mean that two videos had
    // ended up in one file.
    EXPECT_EQ(files.size(), int(std::size(hostile)) + 1); // the planted link stays as it was
    for (const Video* video : result.scene->videos()) {
        const QFileInfo extracted(video->extractedFile());
        // The parent must be the media folder itself, so a file in a subfolder fails as well.
        EXPECT_EQ(extracted.absolutePath(), QFileInfo(media).absoluteFilePath()) << qPrintable(video->fileName());
        // The videos that ask for "evil.png" must get files of their own and not the link that
        // holds the name.
        EXPECT_FALSE(extracted.isSymLink());
        // A leading dot would make the file hidden on Unix, and ".." has to be replaced, not used.
        EXPECT_FALSE(extracted.fileName().startsWith(QLatin1Char('.')));
    }
}

// Checks the name cleaning by itself, without a document. Only the part after the last separator
// counts, with both kinds of slash accepted on every platform, and the given fallback is used when
// nothing is left.
TEST(MediaExtraction, SafeFileNames)
{
    // "C:wood.png" loses its drive prefix, but the colon in "a\x01\x1f<b>:c?.png" is only dropped
    // along with the other unwanted characters, which leaves "abc.png". "tex/" has nothing after
    // its slash and so gives the fallback. Trailing dots and spaces go too, as Windows does not
    // keep them in file names.
    const struct
    {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"D:\\Dev\\textures\\wood.png", "wood.png"},
        {"/home/artist/wood.png", "wood.png"},
        {"../../wood.png", "wood.png"},
        {"C:wood.png", "wood.png"},
        {"..", "fallback"},
        {"", "fallback"},
        {".hidden.png", "hidden.png"},
        {"a\x01\x1f<b>:c?.png", "abc.png"},
        {"name. ", "name"},
        {"tex/", "fallback"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeMediaFileName(QString::fromUtf8(c.stored), QStringLiteral("fallback")),
                  QString::fromUtf8(c.expected))
            << c.stored;
}

// Regression: only the first of several raw chunks was extracted, so the image came out truncated.
TEST(MediaExtraction, ContentSplitOverSeveralValuesIsExtractedWhole)
{
    QTemporaryDir dir;
    // Different letters and lengths make a lost, repeated or reordered chunk visible. The whole is
    // 5000 + 3000 + 3 = 8003 bytes.
    const std::vector<std::string> chunks = {std::string(5000, 'a'), std::string(3000, 'b'), "end"};
    DocumentMaker maker(fbx::Document::Format::Binary, 7400);
    maker.addVideo(10, "clip", "wood.png", chunks);
    maker.addTexture(20, "wood", "wood.png", "clip");
    maker.connect(10, "clip", "Video", 20, "wood", "Texture");
    const QString media = dir.filePath(QStringLiteral("media"));
    const ImportResult result = importScene(maker.save(dir.filePath(QStringLiteral("split.fbx"))), media);
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    const Video* video = result.scene->videos().first();
    QFile extracted(video->extractedFile());
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly)) << qPrintable(video->extractedFile());
    EXPECT_EQ(extracted.readAll().toStdString(), chunks[0] + chunks[1] + chunks[2]);
}

// ASCII files carry media as base64 text after "Content: ,", split over lines in every way writers
// choose: one string broken over lines, strings cut anywhere, strings each encoded with its own
// padding. Each is the whole file.
TEST(MediaExtraction, Base64ContentIsReadHoweverItIsSplit)
{
    const QByteArray image = "hello embedded image bytes!";
    // The image has 27 bytes, a multiple of three, so its base64 is 36 characters without padding.
    const QByteArray whole = image.toBase64();
    // Five bytes encode to 8 characters ending in one "=", and the other 22 to 32 characters
    // ending in "==". Padding therefore stands in the middle of the joined text, where a decoder
    // that takes it for the end would stop after five bytes.
    const QByteArray first = image.left(5).toBase64();
    const QByteArray rest = image.mid(5).toBase64();
    const struct
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"lines inside one string", "\"" + whole.left(12) + "\n\t\t" + whole.mid(12) + "\""},
        {"strings cut anywhere", "\"" + whole.left(6) + "\",\n\t\t\"" + whole.mid(6) + "\""},
        {"commas leading the lines", "\"" + whole.left(8) + "\"\n\t\t,\"" + whole.mid(8) + "\""},
        {"pieces padded on their own", "\"" + first + "\",\n\t\t\"" + rest + "\""},
        {"no base64 at all", "\"not base64!\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("split.fbx"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written by hand because the line breaks and commas around the content are what is
        // tested. The stored path lies in a folder that is not expected to exist, so the image can
        // only come from the embedded text.
        file.write("; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n"
                   "\tVideo: 10, \"Video::clip\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tFilename: \"/nowhere/wood.png\"\n"
                   "\t\tRelativeFilename: \"wood.png\"\n\t\tContent: ,\n\t\t"
                   + c.content
                   + "\n\t}\n\tTexture: 20, \"Texture::wood\", \"\" {\n\t\tMedia: \"Video::clip\"\n"
                     "\t\tFileName: \"/nowhere/wood.png\"\n\t\tRelativeFilename: \"wood.png\"\n\t}\n}\n"
                     "Connections:  {\n\tC: \"OO\",10,20\n}\n");
        // Closing flushes the buffered text, without which the import could read an incomplete
        // file.
        file.close();
        const ImportResult result = importScene(path, dir.filePath(QStringLiteral("media")));
        ASSERT_TRUE(result.scene) << qPrintable(result.error);
        const FileTexture* texture = textureNamed(*result.scene, QStringLiteral("wood"));
        ASSERT_TRUE(texture);
        // Text that does not decode must not fail the import. This case has no image to compare,
        // so it checks the warning and the saved copy and then moves on.
        if (c.content == "\"not base64!\"") {
            // Named in a warning, and kept embedded as it was in a saved copy, which names no file.
            EXPECT_EQ(result.scene->warnings().size(), 1);
            QString error;
            const QString saved = dir.filePath(QStringLiteral("saved.fbx"));
            ASSERT_TRUE(exportScene(*result.scene, saved, ExportOptions(), &error)) << qPrintable(error);
            QFile out(saved);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_TRUE(out.readAll().contains("not base64!"));
            continue;
        }
        EXPECT_TRUE(result.scene->warnings().isEmpty()) << qPrintable(result.scene->warnings().join(QLatin1Char('\n')));
        // The document stored a path under "/nowhere", so opening this name works only if the
        // import has pointed the texture at the extracted file.
        QFile extracted(texture->fileName());
        ASSERT_TRUE(extracted.open(QIODevice::ReadOnly)) << qPrintable(texture->fileName());
        EXPECT_EQ(extracted.readAll(), image);
    }
}

// Two media of one name, from two folders (as two materials' "albedo.png" often are), are extracted
// apart: the first under its name, the second with a number before its suffix, each name as it is.
// Regression: a name holding "%1" was taken for a format, and the second came out as "a1-.png%3".
TEST(MediaExtraction, SameNameTwiceGetsTwoFiles)
{
    // An ordinary name comes first, followed by names with format markers, each made into an image
    // name by the suffix.
    QStringList names{QStringLiteral("wood.png")};
    for (const QString& name : vxtest::formatNames())
        names.append(name + QStringLiteral(".png"));
    for (const QString& name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        DocumentMaker maker(fbx::Document::Format::Binary, 7400);
        // The videos get ids 10 and 20 and the textures 11 and 21. For "wood.png" the stored paths
        // are "/models/10/wood.png" and "/models/20/wood.png", which differ only in the folder
        // that extraction drops.
        for (const int id : {10, 20}) {
            const std::string clip = "clip" + std::to_string(id);
            const std::string stored = "/models/" + std::to_string(id) + "/" + name.toStdString();
            // The content differs between the two, so a texture linked to the other one's file is
            // noticed.
            maker.addVideo(id, clip, stored, "content of " + clip);
            maker.addTexture(id + 1, "texture" + std::to_string(id), stored, clip);
            maker.connect(id, clip, "Video", id + 1, "texture" + std::to_string(id), "Texture");
        }
        const QString media = dir.filePath(QStringLiteral("media"));
        const ImportResult result = importScene(maker.save(dir.filePath(QStringLiteral("twice.fbx"))), media);
        ASSERT_TRUE(result.scene) << qPrintable(result.error);
        EXPECT_TRUE(result.scene->warnings().isEmpty()) << qPrintable(result.scene->warnings().join(QLatin1Char('\n')));

        // QFileInfo splits at the last dot, so "wood.png" gives the base "wood" and the suffix
        // "png", and the second file is expected as "wood-1.png". Dots earlier in a name stay in
        // its base.
        const QFileInfo info(name);
        const struct
        {
            const char* texture;
            QString file;
            QByteArray content;
        } expected[] = {
            {"texture10", name, "content of clip10"},
            {"texture20", info.completeBaseName() + QStringLiteral("-1.") + info.suffix(), "content of clip20"}};
        for (const auto& e : expected) {
            const FileTexture* texture = textureNamed(*result.scene, QString::fromLatin1(e.texture));
            ASSERT_TRUE(texture) << e.texture;
            EXPECT_EQ(texture->fileName(), QDir(media).filePath(e.file));
            QFile file(texture->fileName());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(texture->fileName());
            EXPECT_EQ(file.readAll(), e.content);
        }
        // Exactly two files, so nothing is left behind under a third name.
        EXPECT_EQ(QDir(media).entryList(QDir::Files).size(), 2);
    }
}

// A second import of a model into its folder takes what the first one extracted where the bytes are
// the same, and writes only what differs; one import never takes a file twice, nor a link.
TEST(MediaExtraction, AnotherImportTakesTheFileOfTheSameBytes)
{
    QTemporaryDir dir;
    QString error;
    // Each set stands for one import and carries the files that import has already taken. Passing
    // a fresh set is what makes the later calls count as another import.
    QSet<QString> first;
    const QString wood = writeMediaFile(dir.path(), QStringLiteral("wood.png"), "wood", &error, &first);
    const QString stone = writeMediaFile(dir.path(), QStringLiteral("stone.png"), "stone", &error, &first);
    // The link leads to the bytes "wood", so a comparison of content alone would accept it for
    // reuse.
    ASSERT_TRUE(QFile::link(wood, dir.filePath(QStringLiteral("link.png"))));

    QSet<QString> second;
    // Same name, same bytes and not yet taken by this import, so the existing path comes back and
    // nothing is written.
    EXPECT_EQ(writeMediaFile(dir.path(), QStringLiteral("wood.png"), "wood", &error, &second), wood);
    // The same request again within one import must not share the file, although the bytes still
    // match, and gets the next free name.
    EXPECT_EQ(QFileInfo(writeMediaFile(dir.path(), QStringLiteral("wood.png"), "wood", &error, &second)).fileName(),
              QStringLiteral("wood-1.png"));
    // The name is taken by other bytes, so the new content goes beside it and the earlier import's
    // file stays untouched.
    EXPECT_EQ(QFileInfo(writeMediaFile(dir.path(), QStringLiteral("stone.png"), "changed", &error, &second)).fileName(),
              QStringLiteral("stone-1.png"));
    // The bytes behind the link match, yet a new file is written, because a link is not taken
    // over.
    EXPECT_EQ(QFileInfo(writeMediaFile(dir.path(), QStringLiteral("link.png"), "wood", &error, &second)).fileName(),
              QStringLiteral("link-1.png"));
    // Three entries from before, "wood.png", "stone.png" and "link.png", and one numbered file
    // beside each.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 6);
    QFile kept(stone);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("stone"));
}

} // namespace

namespace {

// Reading "/dev/zero" never reaches an end, so an export that tried to embed it would not finish.
// The export has to succeed without the content and say so in a warning.
TEST(MediaEmbedding, TextureNamingADeviceIsNotEmbedded)
{
    QTemporaryDir dir;
    DocumentMaker maker(fbx::Document::Format::Binary, 7400);
    // Empty content writes no Content node, so the named path is the only place the export could
    // take an image from.
    maker.addVideo(10, "clip", "/dev/zero", "");
    maker.addTexture(20, "endless", "/dev/zero", "clip");
    maker.connect(10, "clip", "Video", 20, "endless", "Texture");
    const ImportResult result = importScene(maker.save(dir.filePath(QStringLiteral("device.fbx"))), QString());
    ASSERT_TRUE(result.scene) << qPrintable(result.error);
    ExportOptions options;
    options.embedMedia = true;
    QString error;
    QStringList warnings;
    ASSERT_TRUE(exportScene(*result.scene, dir.filePath(QStringLiteral("out.fbx")), options, &error, &warnings))
        << qPrintable(error);
    // One warning is expected although both the video and the texture name the device.
    EXPECT_EQ(warnings.size(), 1);
    const ImportResult again = importScene(dir.filePath(QStringLiteral("out.fbx")), QString());
    ASSERT_TRUE(again.scene) << qPrintable(again.error);
    // The video itself stays in the exported file; only its content is absent.
    EXPECT_FALSE(again.scene->videos().first()->hasContent());
}

} // namespace
