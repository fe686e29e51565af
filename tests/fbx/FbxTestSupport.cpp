/*
 * Finds and reads the FBX fixtures for the tests. fixture() resolves a relative path, first in the
 * configured shared folder and then in a shared/ folder further up from the sources; corpusFiles()
 * walks the tree below fixture("").
 */
#include "FbxTestSupport.h"

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fbxtest {

std::string fixture(const std::string& relative)
{
    const std::string path = vxtest::sharedPath(QString::fromStdString("fixtures/fbx/" + relative)).toStdString();
    // Tests the fixtures root, not the requested file, so a mistyped name does not start the
    // search upwards.
    if (std::filesystem::exists(vxtest::sharedPath(QStringLiteral("fixtures")).toStdString()))
        return path;
    // A worktree one level deeper than the main checkout: look for shared/ further up.
    for (std::filesystem::path dir = VX_SOURCE_DIR; dir.has_relative_path(); dir = dir.parent_path())
        if (std::filesystem::exists(dir / "shared" / "fixtures"))
            return (dir / "shared" / "fixtures" / "fbx" / relative).string();
    // With no shared folder found, the configured path is returned, and a later failure to open it
    // shows where the file was expected.
    return path;
}

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture("")))
        if (entry.is_regular_file()) {
            std::string extension = entry.path().extension().string();
            // Lower-casing lets files ending in .FBX count as well.
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (extension == ".fbx")
                files.push_back(entry.path().string());
        }
    // Directory iteration has no defined order; sorting keeps the list the same on each machine.
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace fbxtest
