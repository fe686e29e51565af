// Broken input: every cut and many flipped bytes of real files give an error or a valid document,
// never a crash, and the errors say where the fault is.

#include "FbxTestSupport.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx;

namespace {

// Reads the bytes completely (every array decoded); true when they form a document.
bool readsCompletely(const std::string& bytes)
{
    try {
        fbx::Document document = fbx::Document::parse(bytes, {true});
        document.toBytes();
        return true;
    } catch (const fbx::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
        return false;
    }
}

class FbxHostile : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FbxHostile, EveryTruncationFailsCleanly)
{
    const std::string bytes = fbxtest::readFile(fbxtest::fixturePath(GetParam()));
    ASSERT_FALSE(bytes.empty());
    const fbx::Document whole = fbx::Document::parse(bytes);
    const bool binary = whole.format() == fbx::Document::Format::Binary;
    const std::uint64_t lastRecord = whole.root().children().back().offset();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A binary file cut before its footer is broken (the footer itself is kept as raw bytes);
        // ASCII text cut between nodes is a shorter valid document.
        if (readsCompletely(bytes.substr(0, size)) && binary) {
            EXPECT_GT(size, lastRecord);
        }
    }
}

TEST_P(FbxHostile, FlippedBytesFailCleanlyOrRead)
{
    const std::string bytes = fbxtest::readFile(fbxtest::fixturePath(GetParam()));
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string broken = bytes;
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            broken[position(random)] = static_cast<char>(value(random));
        readsCompletely(broken);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FbxHostile,
                         ::testing::Values("blender_cube_png/blender_cube_png.fbx",
                                           "ufbx_max2009_cube_texture_6100_binary/max2009_cube_texture_6100_binary.fbx",
                                           "ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx",
                                           "fbxconv_softimage_cube_uv_7300/Models/cube_multi_uv.fbx",
                                           "ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx"));

std::string le32(std::uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A 7400 binary file with one top-level record holding the given property bytes.
std::string binaryWith(const std::string& properties, std::uint32_t count = 1)
{
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    out += le32(7400);
    const std::uint32_t end = static_cast<std::uint32_t>(out.size() + 13 + 1 + properties.size());
    out += le32(end) + le32(count) + le32(static_cast<std::uint32_t>(properties.size())) + '\x01' + 'N' + properties;
    out += std::string(13, '\0');
    return out;
}

// A top-level record ending at 68 whose child claims to end at 200, inside the file.
std::string childPastItsParent()
{
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    out += le32(7400);
    out += le32(68) + le32(0) + le32(0) + '\x01' + 'N';
    out += le32(200) + le32(0) + le32(0) + '\x01' + 'C';
    out.resize(300, '\0');
    return out;
}

struct BadInput
{
    const char* name;
    std::string bytes;
    const char* message;
};

TEST(FbxHostile, ErrorsNameTheFaultAndItsPlace)
{
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "N: {\n";
        return text;
    }();
    const BadInput cases[] = {
        {"cut between records", binaryWith("I1234").substr(0, 46),
         "truncated file: the record list has no end at offset 46"},
        {"empty text", "; only a comment\n", "no FBX records in the file at line 2"},
        {"short header", std::string("Kaydara FBX Binary  \0\x1a", 22),
         "the file is cut short: truncated header at offset 22"},
        // Regression: a file cut within the magic was read as text ("expected a node name").
        {"cut within the magic", "Kaydara ", "the file is cut short: truncated header at offset 8"},
        {"cut within the magic's last word", "Kaydara FBX Bina",
         "the file is cut short: truncated header at offset 16"},
        {"cut before the magic's zero", "Kaydara FBX Binary  ", "the file is cut short: truncated header at offset 20"},
        {"cut record header", binaryWith("").substr(0, 33), "truncated record header at offset 27"},
        // Regression: a record running past the file's end was said to run outside its parent.
        {"cut inside a record", binaryWith("I1234").substr(0, 44),
         "the file is cut short: record at offset 27 ends at 46, past the file's end at 44"},
        {"child past its parent", childPastItsParent(),
         "record at offset 41 ends at 200, outside its parent (which ends at 68)"},
        {"unknown type", binaryWith("Q1234"), "unknown property type 81 at offset 41"},
        {"cut string", binaryWith("S" + le32(100) + "abc"), "truncated string at offset 46"},
        {"raw array size", binaryWith("d" + le32(2) + le32(0) + le32(8) + std::string(8, '\0')),
         "array at offset 41 of 2 values needs 16 bytes but holds 8"},
        {"array encoding", binaryWith("i" + le32(1) + le32(7) + le32(4) + std::string(4, '\0')), "unknown encoding 7"},
        {"compression ratio", binaryWith("d" + le32(0x10000000) + le32(1) + le32(4) + "abcd"),
         "declares 268435456 values, more than its 4 bytes can hold"},
        {"corrupt zlib", binaryWith("i" + le32(1) + le32(1) + le32(4) + "abcd"),
         "corrupt compressed array at offset 41"},
        {"zlib more than declared",
         binaryWith("i" + le32(1) + le32(1) + le32(16) + std::string("\x78\x9c\x63\x60\x80\x01\x00\x00\x08\x00\x01", 11)
                    + std::string(5, '\0')),
         "at offset 41"},
        {"property count", binaryWith("I1234", 3), "declares 3 properties but its property list holds only 1"},
        {"ascii string", "A: \"open", "unterminated string at line 1 (offset 3)"},
        {"ascii brace", "A: {\n B: 1\n", "missing '}' closing node 'A' opened at line 1 (offset 0)"},
        {"ascii stray brace", "A: 1\n}\n", "unexpected '}' at line 2 (offset 5)"},
        {"ascii decimal commas", "A: *2 {\n a: 0,5,1,5\n}\n",
         "array declares 2 values but holds 4 (are decimal commas used?) at line 1"},
        {"ascii decimal commas in a vector", "P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,5,1,25,0\n",
         "property 'Lcl Translation' of type Lcl Translation holds 5 numbers where 3 are expected (are decimal commas "
         "used?) at line 1"},
        {"ascii decimal commas in a number", "Property: \"Opacity\", \"double\", \"A\",0,75\n",
         "holds 2 numbers where 1 are expected"},
        {"ascii array value", "A: *1 {\n a: x\n}\n", "unexpected 'x' in the array at line 2"},
        {"ascii separator", "A: 1 2\n", "expected ',' or the end of the line, found '2' at line 1 (offset 5)"},
        {"ascii nesting", deep, "nodes nested deeper than 64"},
        {"ascii name", "A: 1\n\"B\": 2\n", "expected a node name, found '\"' at line 2 (offset 5)"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.name);
        try {
            fbx::Document::parse(bad.bytes, {true});
            ADD_FAILURE() << "read without error";
        } catch (const fbx::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
        }
    }
}

// Counts that would take far more memory than a real model of the file's size needs are refused
// before that memory is taken, naming the offset.
TEST(FbxHostile, ClaimsBeyondTheMemoryBudgetAreRefused)
{
    // 2^28 doubles (2 GiB) in 2 MiB of compressed bytes, which the inflate ratio allows.
    const std::uint32_t data = 2u << 20;
    const std::string uvs = binaryWith("d" + le32(1u << 28) + le32(1) + le32(data) + std::string(data, 'x'));
    try {
        fbx::Document::parse(uvs);
        ADD_FAILURE() << "read without error";
    } catch (const fbx::FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "array of 268435456 values at offset 41 would take the document past "
                                             + std::to_string(fbx::loadBudget(uvs.size()) >> 20)
                                             + " MiB of memory, the limit for a file of " + std::to_string(uvs.size())
                                             + " bytes");
        EXPECT_EQ(e.offset(), 41u);
    }

    // Empty records and numbers cost more than their bytes; under a small budget a few thousand are
    // enough to show that every kind is counted.
    std::string records("Kaydara FBX Binary  \0\x1a\0", 23);
    records += le32(7400);
    for (int i = 0; i < 20000; ++i)
        records += le32(std::uint32_t(records.size() + 14)) + le32(0) + le32(0) + '\x01' + 'N';
    records += std::string(13, '\0');
    std::string numbers = "A: *300000 {\n a: 0";
    for (int i = 1; i < 300000; ++i)
        numbers += ",0";
    numbers += "\n}\n";
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "N:\n";
    const struct
    {
        const char* name;
        const std::string& bytes;
        const char* message;
    } cases[] = {
        {"binary records", records, "record at offset "},
        {"ascii records", lines, "record at offset "},
        {"ascii numbers", numbers, "list of numbers at offset 3 would take the document past 1 MiB of memory"},
    };
    fbx::ReadOptions small;
    small.memoryBudget = 1 << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            fbx::Document::parse(c.bytes, small);
            ADD_FAILURE() << "read without error";
        } catch (const fbx::FormatError& e) {
            EXPECT_EQ(std::string(e.what()).find(c.message), 0u) << e.what();
            EXPECT_NE(e.offset(), fbx::FormatError::noOffset);
        }
        EXPECT_NO_THROW(fbx::Document::parse(c.bytes)) << "within the budget of a file of its size";
    }
}

TEST(FbxHostile, CorruptArraysFailWhenReadLazily)
{
    const std::string bytes = binaryWith("i" + le32(1) + le32(1) + le32(4) + "abcd");
    const fbx::Document document = fbx::Document::parse(bytes); // arrays are not decoded yet
    EXPECT_THROW(document.root().child(0).property(0).toInt32s(), fbx::FormatError);
    EXPECT_EQ(document.toBytes(), bytes) << "an untouched array is written back as it was";
}

} // namespace
