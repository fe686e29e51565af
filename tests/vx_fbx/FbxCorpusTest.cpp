// Every real file of the fixture corpus reads, saves unchanged to the same bytes and reads again.

#include "FbxTestSupport.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Loads each corpus file from disk, writes the document back to bytes and compares these with the
// file, then parses them again and compares tree and version.
TEST(FbxCorpus, EveryFixtureRoundTripsByteForByte)
{
    const auto files = fbxtest::corpusFiles();
    // Without a lower bound, a missing corpus would leave the loop empty and the test green.
    ASSERT_GE(files.size(), 24u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string bytes = fbxtest::readFile(path);
        try {
            const fbx::Document document = fbx::Document::load(path, {true});
            EXPECT_GT(document.root().childCount(), 3u);
            const std::string written = document.toBytes();
            // Compared as a bool so that a mismatch prints sizes, not whole files.
            EXPECT_TRUE(written == bytes)
                << "output differs (" << written.size() << " vs " << bytes.size() << " bytes)";
            const fbx::Document again = fbx::Document::parse(written, {true});
            EXPECT_TRUE(again.root() == document.root());
            EXPECT_EQ(again.version(), document.version());
        } catch (const fbx::FormatError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

} // namespace
