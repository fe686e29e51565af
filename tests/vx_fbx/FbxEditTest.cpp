// Changed values are written in their own type, re-read with the new values, and leave everything
// else of the document as it was.

#include "FbxTestSupport.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vx;

namespace {

// Edits values and nodes through the document tree, writes the result and parses it again,
// checking both the new values and what had to stay. The parameterised test puts the old values
// back into the re-read document, so one comparison with a copy taken before the edit covers the
// rest of the tree. The other tests pin down binary type codes, the bytes of unedited arrays and
// the text around added and removed nodes. Paths are followed one named child per step, with null
// as soon as a step is missing.
template <class N>
N* findPath(N& node, std::initializer_list<const char*> names)
{
    N* at = &node;
    for (const char* name : names) {
        at = at->findChild(name);
        if (!at)
            return nullptr;
    }
    return at;
}

// The first Texture object's RelativeFilename: a property of its own node in every version.
fbx::Property* relativeFilename(fbx::Document& document)
{
    // Textures without the child are passed over, but the Objects node must exist: its lookup is
    // dereferenced unchecked.
    for (fbx::Node* texture : document.root().findChild("Objects")->findChildren("Texture"))
        if (fbx::Node* name = texture->findChild("RelativeFilename"))
            return &name->property(0);
    return nullptr;
}

struct EditCase
{
    const char* file;
    const char* geometry; // "Geometry" from 7.0, "Model" in 6.x
};

class FbxEdit : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(FbxEdit, ChangedUvArrayAndStringReadBackWithEverythingElseUnchanged)
{
    const std::string path = fbxtest::fixturePath(GetParam().file);
    const std::string original = fbxtest::readFile(path);
    fbx::Document document = fbx::Document::load(path);
    // Copied by value, since the edits below change the document's own tree in place.
    const fbx::Node before = document.root();
    const fbx::Node extensionBefore = document.extension();

    fbx::Node* uv = findPath(document.root(), {"Objects", GetParam().geometry, "LayerElementUV", "UV"});
    ASSERT_NE(uv, nullptr);
    std::vector<double> values = uv->valuesAsDoubles();
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = values[i] * 0.5 + 0.125 + 1e-9 * static_cast<double>(i);
    uv->setValues(values);
    const std::vector<fbx::Property::Type> uvTypes = [&] {
        std::vector<fbx::Property::Type> types;
        for (const fbx::Property& p : uv->properties())
            types.push_back(p.type());
        return types;
    }();
    fbx::Property* name = relativeFilename(document);
    ASSERT_NE(name, nullptr);
    // An own copy of the text, because the property is overwritten next and the old name is needed
    // again for the restore.
    const std::string oldName(name->toString());
    // The quotes have to be escaped in ASCII text, where a bare one would end the string early.
    name->setString("atlas/sheet \"0\".png");

    const std::string written = document.toBytes();
    EXPECT_NE(written, original);
    fbx::Document again = fbx::Document::parse(written, {true});

    fbx::Node* uvAgain = findPath(again.root(), {"Objects", GetParam().geometry, "LayerElementUV", "UV"});
    ASSERT_NE(uvAgain, nullptr);
    const std::vector<double> readBack = uvAgain->valuesAsDoubles();
    ASSERT_EQ(readBack.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A float array keeps its type when set from doubles, so the expected value takes the same
        // rounding through float.
        if (uvTypes[0] == fbx::Property::FloatArray)
            EXPECT_EQ(readBack[i], static_cast<double>(static_cast<float>(values[i])));
        else
            EXPECT_EQ(readBack[i], values[i]) << "full double precision is kept";
    }
    EXPECT_EQ(uvAgain->property(0).type(), uvTypes[0]);
    EXPECT_EQ(relativeFilename(again)->toString(), "atlas/sheet \"0\".png");

    // Everything else: put the old values back in the re-read document and compare whole trees
    // (ASCII numbers carry no width, so there the comparison is by value).
    const fbx::Node* uvBefore = findPath(before, {"Objects", GetParam().geometry, "LayerElementUV", "UV"});
    // Going through double loses nothing here: a float widened to double and narrowed again is the
    // same float, so the strict comparison below can hold.
    uvAgain->setValues(uvBefore->valuesAsDoubles());
    relativeFilename(again)->setString(oldName);
    if (again.format() == fbx::Document::Format::Binary) {
        EXPECT_TRUE(again.root() == before);
        EXPECT_TRUE(again.extension() == extensionBefore) << "the records after an FBX 6 footer move along";
    } else {
        EXPECT_EQ(fbxtest::valueDifference(again.root(), before), "");
    }
    // The text before the first change is untouched.
    if (again.format() == fbx::Document::Format::Ascii) {
        // Offsets still refer to the text that was read, even after the edit, so the smaller one
        // marks where the output may start to differ; the text before it must match the original.
        const std::size_t firstChange = std::min(uv->offset(), name->offset());
        EXPECT_EQ(written.compare(0, firstChange, original, 0, firstChange), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FbxEdit,
    ::testing::Values(EditCase{"blender_two_uvmaps/blender_two_uvmaps.fbx", "Geometry"},
                      EditCase{"ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx", "Geometry"},
                      EditCase{"ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx", "Model"},
                      EditCase{"fbxconv_softimage_cube_uv_7300/Models/cube_multi_uv.fbx", "Geometry"},
                      EditCase{"ufbx_marvelous_quad_7700_ascii/marvelous_quad_7700_ascii.fbx", "Geometry"},
                      EditCase{"ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx", "Model"}));

TEST(FbxEdit, BinaryValuesKeepTheirTypeCode)
{
    fbx::Document document(fbx::Document::Format::Binary, 7400);
    fbx::Node& node = document.root().addChild(fbx::Node("Values"));
    node.addProperty(fbx::Property::fromFloats({1.5f, 2.5f}));
    node.addProperty(fbx::Property::fromInt32(7));
    node.addProperty(fbx::Property::fromFloat(0.5f));
    node.addProperty(fbx::Property::fromInt16(3));
    node.addProperty(fbx::Property::fromInt32s({1, 2, 3}));
    // Written and parsed once before the edits, so that the setters act on properties that came
    // from a file and not on freshly made ones.
    fbx::Document read = fbx::Document::parse(document.toBytes());
    fbx::Node& values = *read.root().findChild("Values");
    // Goes from two values to three, so the array must take the new length as well as narrow each
    // double to float.
    values.property(0).setDoubles({0.1, 0.2, 0.3});
    values.property(1).setDouble(9.0);
    values.property(2).setDouble(0.25);
    values.property(3).setInt64(-4);
    values.property(4).setDoubles({4, 5});
    // Refused values must leave the old ones in place: the checks below still find 9 and -4. 70000
    // is refused because a 16-bit integer ends at 32767.
    EXPECT_THROW(values.property(1).setDouble(9.5), fbx::FormatError) << "an integer cannot hold 9.5";
    EXPECT_THROW(values.property(3).setInt64(70000), fbx::FormatError);

    // The node is copied out because the parsed document is a temporary that is gone after this
    // statement.
    const fbx::Node again = *fbx::Document::parse(read.toBytes()).root().findChild("Values");
    // In the order the properties were added: float array, 32-bit integer, float, 16-bit integer,
    // 32-bit integer array. Arrays have small letters, single values capitals.
    const std::vector<char> expectedTypes = {'f', 'I', 'F', 'Y', 'i'};
    for (std::size_t i = 0; i < expectedTypes.size(); ++i)
        EXPECT_EQ(again.property(i).type(), expectedTypes[i]) << i;
    EXPECT_EQ(again.property(0).toFloats(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(again.property(1).toInt64(), 9);
    EXPECT_EQ(again.property(2).toDouble(), 0.25);
    EXPECT_EQ(again.property(3).toInt64(), -4);
    EXPECT_EQ(again.property(4).toInt32s(), (std::vector<std::int32_t>{4, 5}));
}

TEST(FbxEdit, UnchangedCompressedArraysAreCopiedNotRecompressed)
{
    const std::string path = fbxtest::fixturePath("blender_cube_png/blender_cube_png.fbx");
    const std::string original = fbxtest::readFile(path);
    fbx::Document document = fbx::Document::parse(original);
    fbx::Node* geometry = document.root().findChild("Objects")->findChild("Geometry");
    // Changing a small value elsewhere moves records but must leave each array's bytes alone.
    geometry->findChild("GeometryVersion")->property(0).setInt64(125);
    const std::string written = document.toBytes();
    // The new number takes as many bytes as the old one, so neither lengths nor record ends may
    // change.
    EXPECT_EQ(written.size(), original.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < original.size(); ++i)
        differing += written[i] != original[i];
    // Only one byte of the edited number changes. An array compressed again with other settings
    // would add differences of its own.
    EXPECT_EQ(differing, 1u);
}

TEST(FbxEdit, AddedAndRemovedNodesInAsciiKeepTheRestOfTheText)
{
    const std::string path = fbxtest::fixturePath("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx");
    fbx::Document document = fbx::Document::load(path);
    fbx::Node& objects = *document.root().findChild("Objects");
    // Taken before one node is added and one removed, so the final count must be the same.
    const std::size_t count = objects.childCount();
    fbx::Node note("Note");
    note.addProperty(fbx::Property::fromString("made by a test"));
    note.addChild(fbx::Node("Empty"));
    fbx::Node& added = objects.addChild(std::move(note));
    // The child is filled through the reference that addChild returned, which shows that it refers
    // to the node stored in the tree and not to a copy.
    added.child(0).addProperty(fbx::Property::fromDoubles({0.5, 1e-300, -2}));
    objects.removeChild(0);
    const std::string written = document.toBytes();
    fbx::Document again = fbx::Document::parse(written);
    const fbx::Node& objectsAgain = *again.root().findChild("Objects");
    ASSERT_EQ(objectsAgain.childCount(), count);
    // The new node was appended, and removing the first object moves it down one place, to count -
    // 1.
    const fbx::Node& last = objectsAgain.child(count - 1);
    EXPECT_EQ(last.name(), "Note");
    EXPECT_EQ(last.property(0).toString(), "made by a test");
    EXPECT_EQ(last.child(0).property(0).toDoubles(), (std::vector<double>{0.5, 1e-300, -2}));
    EXPECT_EQ(again.root().findChild("Connections")->childCount(),
              document.root().findChild("Connections")->childCount());
    // The comment block above the objects survives.
    EXPECT_NE(written.find("; Object properties"), std::string::npos);
}

} // namespace
