// Forms that exporters write and other readers accept: the small cases of the shared fixtures, and a
// few made here (Maya's null records, colons inside ASCII values).

#include "FbxTestSupport.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace vx;

namespace {

// Cases sit in a folder beside the one fixturePath resolves against; an empty name gives that
// folder itself, which the first test walks.
std::string casePath(const std::string& name)
{
    return fbxtest::fixturePath("../fbx-cases/" + name);
}

// Follows child names down from parent, one findChild per name. A missing node throws with its
// name instead of dereferencing null. The result refers into the document's own tree, so the
// document has to outlive it.
const fbx::Node& at(const fbx::Node& parent, std::initializer_list<const char*> path)
{
    const fbx::Node* node = &parent;
    for (const char* name : path) {
        node = node->findChild(name);
        if (!node)
            throw fbx::FormatError(std::string("no node ") + name);
    }
    return *node;
}

// Walks the whole case folder, so a new .fbx dropped there is tested without any change here. Each
// file must come back byte for byte, and the saved bytes must parse to an equal tree.
TEST(FbxCases, EveryCaseReadsSavesIdenticallyAndReadsAgain)
{
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(casePath(""))) {
        if (entry.path().extension() != ".fbx")
            continue;
        ++cases;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = fbxtest::readFile(entry.path().string());
        try {
            const fbx::Document document = fbx::Document::parse(bytes, {true});
            const std::string written = document.toBytes();
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full on a
            // mismatch.
            EXPECT_TRUE(written == bytes);
            EXPECT_TRUE(fbx::Document::parse(written, {true}).root() == document.root());
        } catch (const fbx::FormatError& e) {
            // Caught per file, so one unreadable case is reported under its path and the rest
            // still run.
            ADD_FAILURE() << e.what();
        }
    }
    // Without a minimum, a folder holding no .fbx files would pass with nothing checked.
    EXPECT_GE(cases, 5);
}

TEST(FbxCases, ByteArraysReadRawAndCompressed)
{
    const fbx::Document document = fbx::Document::load(casePath("c_array_7500_binary.fbx"));
    std::vector<std::int64_t> expected(48);
    for (int i = 0; i < 48; ++i)
        expected[i] = i;
    // Both nodes must give the same numbers, 0 to 47, and the same type, however their bytes are
    // stored.
    for (const char* name : {"ImageData", "ImageDataZ"}) {
        SCOPED_TRACE(name);
        const fbx::Property& data = at(document.root(), {"Objects", name}).property(0);
        EXPECT_EQ(data.type(), fbx::Property::ByteArray);
        EXPECT_EQ(data.toInt64s(), expected);
    }
    // Changed bytes are encoded again in their own type and read back.
    fbx::Document changed = fbx::Document::load(casePath("c_array_7500_binary.fbx"));
    // Edits go through findChild because at() hands out const nodes only. Its result is
    // dereferenced unchecked, so the fixture has to keep these names.
    fbx::Node& objects = *changed.root().findChild("Objects");
    objects.findChild("ImageDataZ")->property(0).setInt64s({255, 0, 128});
    // A byte array takes 0 to 255: 255 is accepted above and reads back as 255, not -1, while 256
    // is refused rather than wrapped to 0.
    EXPECT_THROW(objects.findChild("ImageData")->property(0).setInt64s({256}), fbx::FormatError);
    const fbx::Document again = fbx::Document::parse(changed.toBytes(), {true});
    const fbx::Property& rewritten = at(again.root(), {"Objects", "ImageDataZ"}).property(0);
    EXPECT_EQ(rewritten.type(), fbx::Property::ByteArray);
    EXPECT_EQ(rewritten.toInt64s(), (std::vector<std::int64_t>{255, 0, 128}));
}

TEST(FbxCases, OneByteScalars)
{
    const fbx::Document document = fbx::Document::load(casePath("Z_B_scalar_7500_binary.fbx"));
    const fbx::Node& properties = at(document.root(), {"Properties70"});
    // A Properties70 entry starts with name, type, label and flags, so index 4 is the value
    // itself.
    const fbx::Property& channels = properties.child(0).property(4);
    const fbx::Property& flag = properties.child(1).property(4);
    EXPECT_EQ(channels.type(), fbx::Property::Int8);
    EXPECT_EQ(channels.toInt64(), 2);
    EXPECT_EQ(flag.type(), fbx::Property::UInt8);
    EXPECT_TRUE(flag.toBool());

    fbx::Document changed = fbx::Document::load(casePath("Z_B_scalar_7500_binary.fbx"));
    fbx::Node& changedProperties = *changed.root().findChild("Properties70");
    // The ends of the two ranges: the signed byte goes down to -128, the unsigned one up to 255,
    // which would read back as -1 if its type were lost on the way.
    changedProperties.child(0).property(4).setInt64(-128);
    changedProperties.child(1).property(4).setInt64(255);
    // 128 is one above the signed maximum of 127. The refused call must leave the earlier value in
    // place, as the -128 read back below shows.
    EXPECT_THROW(changedProperties.child(0).property(4).setInt64(128), fbx::FormatError);
    const fbx::Document again = fbx::Document::parse(changed.toBytes());
    const fbx::Node& read = at(again.root(), {"Properties70"});
    EXPECT_EQ(read.child(0).property(4).toInt64(), -128);
    EXPECT_EQ(read.child(1).property(4).toInt64(), 255);
    EXPECT_EQ(read.child(1).property(4).type(), fbx::Property::UInt8);
}

TEST(FbxCases, AsciiInfinityAndNotANumberSpellings)
{
    const fbx::Document document = fbx::Document::load(casePath("inf_nan_7500_ascii.fbx"));
    const std::vector<double> values = at(document.root(), {"Objects", "Geometry", "Vertices"}).property(0).toDoubles();
    ASSERT_EQ(values.size(), 9u);
    const double inf = std::numeric_limits<double>::infinity();
    const bool isNan[9] = {false, false, true, false, true, true, true, false, false};
    // Zeros at the indexes marked in isNan are only placeholders and are not compared, since NaN
    // equals nothing, itself included. The zero at index 8 is a real expected value.
    const double finite[9] = {inf, -inf, 0, inf, 0, 0, 0, inf, 0};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::isnan(values[i]), isNan[i]);
        if (!isNan[i]) {
            EXPECT_EQ(values[i], finite[i]);
        }
    }
    // The same spellings in an FBX 6 list and as single values; a word that only starts like one is text.
    const std::string text =
        "; FBX 6.1.0 project file\nObjects:  {\n\tVertices: 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,"
        "INF,-Infinity,NaN\n\tValue: -nan(ind), inf, Information\n}\n";
    const fbx::Document list = fbx::Document::parse(text);
    const std::vector<double> listed = at(list.root(), {"Objects", "Vertices"}).valuesAsDoubles();
    ASSERT_EQ(listed.size(), 19u);
    EXPECT_EQ(listed[16], inf);
    EXPECT_EQ(listed[17], -inf);
    EXPECT_TRUE(std::isnan(listed[18]));
    const fbx::Node& value = at(list.root(), {"Objects", "Value"});
    EXPECT_TRUE(std::isnan(value.property(0).toDouble()));
    EXPECT_EQ(value.property(1).toDouble(), inf);
    EXPECT_EQ(value.property(2).toString(), "Information");
    // An untouched document writes each value in the spelling it was read with, so -nan(ind) and
    // -Infinity are not normalized.
    EXPECT_EQ(list.toBytes(), text);
}

TEST(FbxCases, AsciiValuesOnTheLineAfterTheirName)
{
    const fbx::Document document = fbx::Document::load(casePath("key_next_line_6100_ascii.fbx"));
    const fbx::Node& channel = at(document.root(), {"Takes", "Take", "Channel"});
    const fbx::Node& key = at(channel, {"Key"});
    ASSERT_EQ(key.propertyCount(), 3u);
    // The values start on the line below the name, yet belong to Key as if they had followed the
    // colon directly.
    EXPECT_EQ(key.property(0).toInt64(), 1924423250);
    EXPECT_EQ(key.property(1).toDouble(), 0.0);
    EXPECT_EQ(key.property(2).toInt64(), 'L'); // a letter, as "Shading: T" holds
    EXPECT_EQ(at(channel, {"Color"}).valuesAsDoubles(), (std::vector<double>{1, 0, 0}));

    // A name alone on its line followed by a node stays a node without values.
    const std::string text = "; FBX 6.1.0 project file\nTakes:  {\n\tKey: \n\tColor: 1,0,0\n\tKey:\n}\n";
    // The first Key is followed by a line with a name of its own, which must not be taken for its
    // value; the last is followed by the closing brace. One has a space after the colon and the
    // other has none, and saving keeps that difference.
    const fbx::Document empty = fbx::Document::parse(text);
    const fbx::Node& takes = at(empty.root(), {"Takes"});
    ASSERT_EQ(takes.childCount(), 3u);
    EXPECT_EQ(takes.child(0).propertyCount(), 0u);
    EXPECT_EQ(takes.child(1).propertyCount(), 3u);
    EXPECT_EQ(empty.toBytes(), text);
}

TEST(FbxCases, AsciiValuesHoldingColons)
{
    const std::string text = "; FBX 6.1.0 project file\nObjects:  {\n\tTexture: \"Texture::a\" {\n"
                             "\t\tMedia: Video::a, C:\\maps\\a.png\n\t}\n}\n";
    // The values are unquoted, so only the comma separates them: neither the double colon nor the
    // drive letter's colon may start a new node, and the backslashes stay as they are.
    const fbx::Document document = fbx::Document::parse(text);
    const fbx::Node& media = at(document.root(), {"Objects", "Texture", "Media"});
    ASSERT_EQ(media.propertyCount(), 2u);
    EXPECT_EQ(media.property(0).toString(), "Video::a");
    EXPECT_EQ(media.property(1).toString(), "C:\\maps\\a.png");
    EXPECT_EQ(document.toBytes(), text);
}

// Numbers are stored as they are read, in a buffer that grows, moves to a mapping of its own once
// large, widens when a number needs it and shrinks to fit: every number comes back at any size.
TEST(FbxCases, LongListsKeepEveryNumberAsTheyGrowAndWiden)
{
    struct Case
    {
        std::size_t count;
        std::size_t wideAt; // index of a number that needs 64 bits or a double, or count for none
        const char* wide;
        fbx::Property::Type type;
    };
    // With wideAt equal to count no index matches, so the first list stays 32-bit and its empty
    // text never reaches std::stod. The second widens at its very last number, after 1099999
    // integers are stored; the third at 700000, as 5000000000 exceeds 2147483647, with more small
    // numbers still to come.
    const Case cases[] = {{600000, 600000, "", fbx::Property::Int32Array},
                          {1100000, 1099999, "0.5", fbx::Property::DoubleArray},
                          {1100000, 700000, "5000000000", fbx::Property::Int64Array}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::string text = "; FBX 6.1.0 project file\nObjects:  {\n\tVertices: ";
        for (std::size_t i = 0; i < c.count; ++i) {
            if (i)
                text += ',';
            text += i == c.wideAt ? std::string(c.wide) : std::to_string(std::int64_t(i) * 7 - 3);
        }
        text += "\n}\n";
        const fbx::Document document = fbx::Document::parse(text);
        // The whole list is one array property here, unlike the three-number Color above, which
        // reads as three properties.
        const fbx::Property& values = at(document.root(), {"Objects", "Vertices"}).property(0);
        EXPECT_EQ(values.type(), c.type);
        const std::vector<double> read = values.toDoubles();
        ASSERT_EQ(read.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            if (read[i] != (i == c.wideAt ? std::stod(c.wide) : double(std::int64_t(i) * 7 - 3))) {
                ADD_FAILURE() << "number " << i << " reads " << read[i];
                // Stops at the first wrong number, as one early slip could otherwise report a
                // million failures.
                break;
            }
        }
    }
}

std::string le32(std::uint32_t v)
{
    // Lowest byte first, each cast keeping eight bits: 7400 is 0x1CE8 and gives E8 1C 00 00.
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A 7400 record header (end offset, property count, property bytes, name).
std::string record(std::uint32_t end, std::uint32_t count, std::uint32_t bytes, const std::string& name)
{
    // The end offset counts from the start of the file and is worked out by hand by the caller, so
    // changing a name or value in a test means recomputing it. A header takes 13 bytes plus the
    // name.
    return le32(end) + le32(count) + le32(bytes) + char(name.size()) + name;
}

TEST(FbxCases, MayaNullRecordsWithStrayBytes)
{
    // Objects { Leaf: 1 } closed by a null record with a zero end offset but a property count, and
    // the top-level list closed by one likewise.
    const std::string stray = le32(0) + le32(7) + le32(0) + char(0);
    // The length is passed because the signature holds zero bytes, at which a plain literal would
    // be cut off.
    std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
    file += le32(7400);
    // Signature and version take 27 bytes, the Objects header 20, reaching 47. Leaf adds 17 and
    // its value 5, ending at 69; the 13-byte null record then ends Objects at 82.
    file += record(82, 0, 0, "Objects");
    file += record(69, 1, 5, "Leaf") + "I" + le32(1);
    file += stray + stray + std::string(16, '\x5a');
    const fbx::Document document = fbx::Document::parse(file, {true});
    ASSERT_EQ(document.root().childCount(), 1u);
    EXPECT_EQ(at(document.root(), {"Objects", "Leaf"}).property(0).toInt64(), 1);
    EXPECT_EQ(document.toBytes(), file);
    fbx::Document wider = fbx::Document::parse(file);
    // Headers of version 7500 have 64-bit fields, so the records are laid out anew and the trees
    // are compared instead of the bytes.
    wider.setVersion(7500);
    EXPECT_TRUE(fbx::Document::parse(wider.toBytes()).root() == document.root());

    // Where a record must follow, a zero end offset with other bytes stays an error.
    std::string inside("Kaydara FBX Binary  \0\x1a\0", 23);
    inside += le32(7400);
    // The offsets are right for this layout: the stray record spans 47 to 60, Leaf ends at 82 and
    // the closing null record at 95. Only the stray record's place is wrong.
    inside += record(95, 0, 0, "Objects");
    inside += stray;
    inside += record(82, 1, 5, "Leaf") + "I" + le32(1);
    inside += std::string(13, '\0') + std::string(13, '\0');
    try {
        fbx::Document::parse(inside);
        ADD_FAILURE() << "read a stray null record in the middle of a list";
    } catch (const fbx::FormatError& e) {
        // The message is checked too, so that a FormatError raised for another reason does not
        // pass.
        EXPECT_NE(std::string(e.what()).find("malformed null record"), std::string::npos) << e.what();
    }
}

} // namespace
