// Format details: versions and byte orders, documents made in memory, ASCII value forms, the node
// helpers the scene code relies on, and saving.

#include "FbxTestSupport.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using namespace vx;

namespace {

// Writes documents in many forms and reads them back, comparing trees where the layout may change
// and exact bytes or text where it may not. Conversions alter version and byte order but not the
// tree; the ASCII tests fix which type each spelling gets and how an edited value is spelled in
// the old text. Saving is checked through a path and through an open descriptor, both inside
// temporary folders, so the fixtures stay untouched. The remaining tests decode embedded media,
// compare separately made layouts of one document, and stop a read at each point where it asks.
struct Conversion
{
    std::uint32_t version;
    bool bigEndian;
};

TEST(FbxFormat, BinaryDocumentsConvertBetweenVersionsAndByteOrders)
{
    const Conversion conversions[] = {{7500, false}, {7400, true}, {7700, true}, {7300, false}, {6100, true}};
    for (const char* file : {"blender_two_uvmaps/blender_two_uvmaps.fbx",
                             "ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx",
                             "ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx"}) {
        // Loaded apart from the document to be converted, because the setters change that one in
        // place.
        const fbx::Document original = fbx::Document::load(fbxtest::fixturePath(file));
        for (const Conversion& c : conversions) {
            SCOPED_TRACE(std::string(file) + " as " + std::to_string(c.version) + (c.bigEndian ? " big" : " little"));
            fbx::Document converted = fbx::Document::load(fbxtest::fixturePath(file));
            converted.setVersion(c.version);
            converted.setBigEndian(c.bigEndian);
            const std::string bytes = converted.toBytes();
            // The header is 23 bytes long and its last byte, at index 22, gives the byte order: 1
            // for big endian.
            EXPECT_EQ(bytes[22], c.bigEndian ? 1 : 0);
            const fbx::Document again = fbx::Document::parse(bytes, {true});
            EXPECT_EQ(again.version(), c.version);
            EXPECT_EQ(again.isBigEndian(), c.bigEndian);
            // The conversion may touch only how the tree is laid out; numbers stored in its
            // records, version records included, stay as they were.
            EXPECT_TRUE(again.root() == original.root());
            EXPECT_TRUE(again.extension() == original.extension());
            EXPECT_EQ(again.toBytes(), bytes) << "a converted file round-trips exactly too";
            // The footer's version field follows the header (FBX 6 files end with a second footer).
            if (original.extension().childCount() == 0) {
                // The header's version starts at byte 23, the footer's copy 140 bytes before the
                // end. Raw bytes are compared, so the byte order has to agree too: 7400 is E8 1C
                // 00 00 in little endian and 00 00 1C E8 in big endian.
                EXPECT_EQ(bytes.substr(bytes.size() - 140, 4), bytes.substr(23, 4));
            }
        }
    }
}

TEST(FbxFormat, DocumentsMadeInMemoryWriteAndReadBack)
{
    for (auto format : {fbx::Document::Format::Binary, fbx::Document::Format::Ascii}) {
        fbx::Document document(format, 7400);
        fbx::Node& header = document.root().addChild(fbx::Node("FBXHeaderExtension"));
        header.addChild(fbx::Node("FBXVersion")).addProperty(fbx::Property::fromInt32(7400));
        // The header node is finished before this sibling is added, and Geometry before Leaf, so
        // no reference from addChild is used after its parent's child list has grown.
        fbx::Node& objects = document.root().addChild(fbx::Node("Objects"));
        fbx::Node& geometry = objects.addChild(fbx::Node("Geometry"));
        // Too large for 32 bits, so it must stay a 64-bit number in both formats.
        geometry.addProperty(fbx::Property::fromInt64(4242424242424LL));
        geometry.addProperty(fbx::Property::fromString("Geometry::Plane"));
        geometry.addProperty(fbx::Property::fromString("Mesh \"quoted\""));
        geometry.addChild(fbx::Node("UV")).addProperty(fbx::Property::fromDoubles({0.1, 1.0 / 3.0, -2.5e-12, 1e300}));
        // FBX marks the last corner of a polygon by storing -index - 1, so -3 closes the triangle
        // 0, 1, 2.
        geometry.addChild(fbx::Node("PolygonVertexIndex")).addProperty(fbx::Property::fromInt32s({0, 1, -3}));
        // An array without values still has to come back as an empty list.
        geometry.addChild(fbx::Node("Empty")).addProperty(fbx::Property::fromInt32s({}));
        objects.addChild(fbx::Node("Leaf"));
        const std::string bytes = document.toBytes();
        const fbx::Document again = fbx::Document::parse(bytes, {true});
        EXPECT_EQ(again.version(), 7400u);
        // Compared by value, because ASCII text does not record the width of a number; the strict
        // comparison below is for binary only.
        EXPECT_EQ(fbxtest::valueDifference(again.root(), document.root()), "");
        EXPECT_EQ(again.toBytes(), bytes);
        if (format == fbx::Document::Format::Binary) {
            EXPECT_TRUE(again.root() == document.root());
            // The version starts at size - 140. If that is a multiple of 16, such as 320, adding
            // its 4 bytes gives 324, which leaves 4.
            EXPECT_EQ((bytes.size() - 140 + 4) % 16, 4u) << "the footer version sits on a 16-byte boundary";
        }
    }
}

TEST(FbxFormat, AsciiValueForms)
{
    const std::string text = "; FBX 7.5.0 project file\n"
                             "Values: 12, -7, 4294967296, 1.5, -1e-05, 1.#INF, -1.#IND, \"a &quot;b&quot;\", T, Word\n"
                             "Content: ,\n \"AAEC\",\n \"Aw==\"\n"
                             "Old: 1,2,\n 3\n ,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"
                             "Tuple: 1,2,3\n";
    const fbx::Document document = fbx::Document::parse(text);
    // With no version record in the text, the number comes from the comment line: 7.5.0 becomes
    // 7500.
    EXPECT_EQ(document.version(), 7500u);
    // Nothing was edited, so odd spellings, line breaks and the leading comma come back exactly as
    // read.
    EXPECT_EQ(document.toBytes(), text);
    const fbx::Node& values = document.root().child(0);
    // Whole numbers are 32-bit until they do not fit: 4294967296 is 2^32 and becomes 'L'. A
    // fraction, an exponent or a special form such as 1.#INF gives a double; the bare T is a
    // boolean, while the bare Word is a string.
    const std::vector<char> types = {'I', 'I', 'L', 'D', 'D', 'D', 'D', 'S', 'C', 'S'};
    ASSERT_EQ(values.propertyCount(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(values.property(i).type(), types[i]) << i;
    EXPECT_EQ(values.property(2).toInt64(), 4294967296LL);
    EXPECT_EQ(values.property(4).toDouble(), -1e-05);
    EXPECT_TRUE(std::isinf(values.property(5).toDouble()));
    // 1.#INF and -1.#IND are the spellings older Microsoft C runtimes print for infinity and for
    // an indeterminate result, which is a NaN.
    EXPECT_TRUE(std::isnan(values.property(6).toDouble()));
    EXPECT_EQ(values.property(7).toString(), "a \"b\"");
    EXPECT_TRUE(values.property(8).toBool());
    EXPECT_EQ(values.property(9).toString(), "Word");
    const fbx::Node& content = document.root().child(1);
    // The empty place before the first comma is not a property, so only the two strings count.
    // They keep their base64 text here; decoding is left to rawBytes.
    ASSERT_EQ(content.propertyCount(), 2u);
    EXPECT_EQ(content.property(1).toString(), "Aw==");
    // A long FBX 6 list of numbers is one array, as binary files hold it; a short one stays values.
    EXPECT_EQ(document.root().child(2).propertyCount(), 1u);
    // The list runs over line breaks, one of them followed by a comma, and must still be gathered
    // into one array of 17.
    EXPECT_EQ(document.root().child(2).property(0).toInt32s().size(), 17u);
    EXPECT_EQ(document.root().child(3).propertyCount(), 3u);
    // The helper joins single values into one list, so callers need not know which of the two
    // forms the file used.
    EXPECT_EQ(document.root().child(3).valuesAsInt32s(), (std::vector<std::int32_t>{1, 2, 3}));
    // Accessors do not convert between text and numbers, and index 10 is one past the last of the
    // ten values; each of these throws instead of giving a default.
    EXPECT_THROW(values.property(7).toDouble(), fbx::FormatError);
    EXPECT_THROW(values.property(0).toString(), fbx::FormatError);
    EXPECT_THROW(values.property(10), fbx::FormatError);
}

TEST(FbxFormat, ChangedAsciiValuesKeepTheirSpelling)
{
    fbx::Document document = fbx::Document::parse("A: 1, \"x\", T\nB: *3 {\n\ta: 1,2,3\n}\n");
    fbx::Node& a = document.root().child(0);
    // The integer 1 may become 0.1 here, while a binary integer refuses a fraction: an ASCII
    // number has no fixed type to keep.
    a.property(0).setDouble(0.1);
    a.property(1).setString("say \"hi\"");
    a.property(2).setBool(false);
    // The declared count has to follow the new length, from *3 to *2, or the written text would be
    // rejected on reading. One third is written with 16 digits, enough to read back as the same
    // double.
    document.root().child(1).property(0).setDoubles({0.5, 1.0 / 3.0});
    EXPECT_EQ(document.toBytes(), "A: 0.1, \"say &quot;hi&quot;\", F\nB: *2 {\n\ta: 0.5,0.3333333333333333\n}\n");

    fbx::Document old = fbx::Document::parse("; FBX 6.1.0 project file\nV: 1,2,\n 3 ; wrapped\nW: 5\n");
    // Three values become two, and the line break inside the old list goes with them, but the
    // comment after the list stays.
    old.root().child(0).setValues(std::vector<double>{0.5, -2});
    old.root().child(1).setValues(std::vector<double>{6, 7});
    EXPECT_EQ(old.toBytes(), "; FBX 6.1.0 project file\nV: 0.5,-2 ; wrapped\nW: 6,7\n");

    fbx::Document list = fbx::Document::parse(
        "; FBX 6.1.0 project file\nL: 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n");
    // Seventeen integers were read as one array; the new values are doubles, yet the list keeps
    // its plain form without a declared count. The last value is written as 2, with no decimal
    // point.
    std::vector<double> values(17, 0.5);
    values[16] = 2;
    list.root().child(0).setValues(values);
    EXPECT_EQ(list.toBytes(),
              "; FBX 6.1.0 project file\nL: 0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,2\n");
}

TEST(FbxFormat, NodeHelpersReadOldAndNewLayoutsAlike)
{
    // The same cube: ASCII 6.1 writes numbers one by one, binary 7.x as arrays.
    fbx::Document old = fbx::Document::load(
        fbxtest::fixturePath("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx"));
    fbx::Node* model = old.root().findChild("Objects")->findChild("Model");
    ASSERT_NE(model, nullptr);
    // A cube has 8 corners with 3 coordinates each.
    EXPECT_EQ(model->findChild("Vertices")->valuesAsDoubles().size(), 24u);
    // Six faces of four corners, the last of each stored as -index - 1: the first face 0, 1, 3, -3
    // is 0, 1, 3, 2.
    EXPECT_EQ(
        model->findChild("PolygonVertexIndex")->valuesAsInt32s(),
        (std::vector<std::int32_t>{0, 1, 3, -3, 2, 3, 5, -5, 4, 5, 7, -7, 6, 7, 1, -1, 1, 7, 5, -4, 6, 0, 2, -5}));
    // The result is the object's name first and its class second. In this older layout the
    // combined name is property 0; in the 7.x file below it is property 1.
    const auto name = fbx::Property::splitObjectName(model->property(0).toString());
    EXPECT_EQ(name.first, "pCube1");
    EXPECT_EQ(name.second, "Model");

    const fbx::Document binary = fbx::Document::load(fbxtest::fixturePath("blender_cube_png/blender_cube_png.fbx"));
    const fbx::Node* geometry = binary.root().findChild("Objects")->findChild("Geometry");
    EXPECT_EQ(geometry->findChild("Vertices")->valuesAsDoubles().size(), 24u);
    const auto binaryName = fbx::Property::splitObjectName(geometry->property(1).toString());
    EXPECT_EQ(binaryName.second, "Geometry");
    EXPECT_EQ(binary.root().findChild("Objects")->findChildren("Model").size(), 1u);
}

TEST(FbxFormat, SaveReplacesTheFileOnlyWhenWritingSucceeded)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("out.fbx")).toStdString();
    const fbx::Document document = fbx::Document::load(fbxtest::fixturePath("blender_cube_png/blender_cube_png.fbx"));
    document.save(path);
    EXPECT_EQ(fbxtest::readFile(path),
              fbxtest::readFile(fbxtest::fixturePath("blender_cube_png/blender_cube_png.fbx")));

    fbx::Document tooLong = document;
    // A binary record stores the length of its name in one byte, so 300 characters cannot be
    // written and the save must fail.
    tooLong.root().addChild(fbx::Node(std::string(300, 'n')));
    EXPECT_THROW(tooLong.save(path), fbx::FormatError);
    EXPECT_EQ(fbxtest::readFile(path), fbxtest::readFile(fbxtest::fixturePath("blender_cube_png/blender_cube_png.fbx")))
        << "a failed save leaves the old file";
    // The partial file next to the target must not be left behind either.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // A missing folder and an absent file are reported as FormatError too, so callers have one
    // type to catch for both.
    EXPECT_THROW(document.save(folder.filePath(QStringLiteral("missing/out.fbx")).toStdString()), fbx::FormatError);
    EXPECT_THROW(fbx::Document::load(folder.filePath(QStringLiteral("absent.fbx")).toStdString()), fbx::FormatError);
}

// A save into a file the caller opened writes the same bytes, leaves the descriptor open, and names
// the file the caller gave when the descriptor cannot be written.
TEST(FbxFormat, SaveIntoAnOpenFileWritesTheSameBytes)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("out.fbx")).toStdString();
    const fbx::Document document = fbx::Document::load(fbxtest::fixturePath("blender_cube_png/blender_cube_png.fbx"));
    // O_EXCL makes the call fail if the file already exists, so the bytes read back can only come
    // from this save.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    // The name serves error messages only; the bytes go to the descriptor.
    document.save(file, "the/final.fbx");
    // On a closed descriptor fsync would return -1.
    EXPECT_EQ(::fsync(file), 0) << "the descriptor stays open";
    ::close(file);
    EXPECT_EQ(fbxtest::readFile(path), document.toBytes());

    const int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    try {
        document.save(readOnly, "the/final.fbx");
        ADD_FAILURE() << "no error";
    } catch (const fbx::FormatError& error) {
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test. The reason after the colon is left open.
        EXPECT_EQ(std::string(error.what()).rfind("cannot write the/final.fbx: ", 0), 0u) << error.what();
    }
    ::close(readOnly);
}

} // namespace

namespace {

// A fixture and the first bytes its decoded media must have, enough to tell a JPEG or PNG image
// from text that is still encoded.
struct Media
{
    const char* file;
    std::string signature;
};

TEST(FbxFormat, EmbeddedMediaDecodeFromBinaryAndBase64)
{
    const Media cases[] = {
        {"blender_embedded_jpg/blender_embedded_jpg.fbx", "\xff\xd8\xff"},
        {"ufbx_marvelous_quad_7700_ascii/marvelous_quad_7700_ascii.fbx", "\x89PNG"},
        {"ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx", "\x89PNG"},
    };
    for (const Media& media : cases) {
        SCOPED_TRACE(media.file);
        const fbx::Document document = fbx::Document::load(fbxtest::fixturePath(media.file));
        int found = 0;
        for (const fbx::Node* video : document.root().findChild("Objects")->findChildren("Video")) {
            if (const fbx::Node* content = video->findChild("Content")) {
                const std::string bytes = content->rawBytes();
                // A Content node may be empty; it is passed over, and the count below makes sure
                // that at least one file was really decoded.
                if (bytes.empty())
                    continue;
                EXPECT_EQ(bytes.compare(0, media.signature.size(), media.signature), 0);
                ++found;
            }
        }
        EXPECT_GT(found, 0);
    }
    // The blanks aside, '!' is not in the base64 alphabet, so decoding must throw instead of
    // returning part of the data.
    EXPECT_THROW(fbx::Document::parse("Content: \"not base64!\"\n").root().child(0).rawBytes(), fbx::FormatError);
}

} // namespace

namespace {

// The seed files of the binary fuzz target were written by a separate script from the format's
// description, one document in four layouts: all must read to the same tree.
TEST(FbxFormat, IndependentlyWrittenLayoutsReadAlike)
{
    const std::string folder = VX_SOURCE_DIR "/fuzz/corpus/fbx_binary/";
    const fbx::Document little = fbx::Document::load(folder + "seed_7400_le.fbx", {true});
    for (const char* name : {"seed_7400_be.fbx", "seed_7500_le.fbx", "seed_6100_extension.fbx"}) {
        SCOPED_TRACE(name);
        const fbx::Document other = fbx::Document::load(folder + name, {true});
        EXPECT_TRUE(other.root() == little.root());
    }
    const fbx::Node& flags = *little.root().findChild("Objects")->child(0).findChild("Flags");
    // 2^40 has bits only in the upper half of its 64, so a reader that cuts values to 32 bits or
    // swaps the halves would be noticed.
    EXPECT_EQ(flags.property(1).toInt64s(), (std::vector<std::int64_t>{1LL << 40, 2}));
    EXPECT_EQ(flags.property(2).toFloats(), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(little.root().findChild("Objects")->child(0).findChild("Vertices")->valuesAsDoubles(),
              (std::vector<double>{0.0, 1.5, -2.25, 3.0, 4.0, 5.0}));
    // Confirms that the comparison above really included a big-endian file.
    EXPECT_EQ(fbx::Document::load(folder + "seed_7400_be.fbx").isBigEndian(), true);
}

} // namespace

namespace {

// The first array of a tree, depth first; null without one.
const fbx::Property* firstArray(const fbx::Node& node)
{
    // A node's own arrays come before those of its children, and empty ones are skipped because
    // the caller needs values to decode. The pointer refers into the tree and lasts only as long
    // as the document.
    for (const fbx::Property& p : node.properties())
        if (p.isArray() && p.arraySize() > 0)
            return &p;
    for (const fbx::Node& child : node.children())
        if (const fbx::Property* found = firstArray(child))
            return found;
    return nullptr;
}

// A stop request ends a read wherever it comes (it is asked all along the read), with ReadStopped and
// not as a fault of the file; so does the decoding of an array.
TEST(FbxFormat, AStopRequestEndsTheReadAndTheDecodingOfArrays)
{
    for (const char* file : {"ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx",
                             "ufbx_marvelous_quad_7700_ascii/marvelous_quad_7700_ascii.fbx"}) {
        SCOPED_TRACE(file);
        const std::string path = fbxtest::fixturePath(file);
        int asked = 0;
        fbx::ReadOptions options;
        // Counts the requests without ever stopping, since the counter is never below zero; the
        // total tells how many stopping points there are to try.
        options.stop = [&asked] { return ++asked < 0; };
        const fbx::Document document = fbx::Document::load(path, options);
        // A single request would mean that it is asked only once and not while the read goes on.
        ASSERT_GT(asked, 1);
        const int asks = asked;
        for (int k = 1; k <= asks; ++k) {
            asked = 0;
            // Answers yes from request k on. The counter is shared by reference and therefore set
            // back to 0 before each load.
            options.stop = [&asked, k] { return ++asked >= k; };
            EXPECT_THROW(fbx::Document::load(path, options), fbx::ReadStopped) << "stopped at ask " << k;
            // The read must end at the first yes: a higher count would mean that it went on asking
            // after being told to stop.
            EXPECT_EQ(asked, k);
        }

        // Arrays of an ASCII file are decoded as it is read.
        if (document.format() != fbx::Document::Format::Binary)
            continue;
        const fbx::Property* array = firstArray(document.root());
        ASSERT_NE(array, nullptr);
        std::vector<double> values(array->arraySize());
        // Decoding first without a stop shows that the array itself is sound, so the exception
        // below can only come from the request. The buffer must hold arraySize values.
        array->copyTo(values.data());
        EXPECT_THROW(array->copyTo(values.data(), [] { return true; }), fbx::ReadStopped);
    }
}

} // namespace
