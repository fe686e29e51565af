/*
 * Gives tests paths and bytes of FBX fixtures and compares two node trees by value. corpusFiles()
 * walks everything below the root that fixturePath("") gives and returns a sorted list, while
 * readFile() loads one file whole. valueDifference() descends both trees in step and returns text
 * for the first mismatch, with an empty string standing for equality, so callers test the result
 * for emptiness.
 */
#include "FbxTestSupport.h"

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vx;

namespace fbxtest {

std::string fixturePath(const std::string& relative)
{
    return vxtest::fixturePath(QString::fromStdString(relative)).toStdString();
}

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixturePath(""))) {
        if (entry.is_regular_file()) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (extension == ".fbx")
                files.push_back(entry.path().string());
        }
    }
    // Directory iteration has no specified order, so sorting keeps test runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static std::vector<double> numbers(const fbx::Property& p)
{
    if (p.isArray())
        return p.toDoubles();
    // A scalar becomes a one-element vector, so a scalar 3 equals an array holding only 3.
    return {p.toDouble()};
}

std::string valueDifference(const fbx::Node& a, const fbx::Node& b)
{
    if (a.name() != b.name())
        return "names " + a.name() + " and " + b.name();
    const std::string where = "node " + a.name() + " at offset " + std::to_string(a.offset());
    if (a.propertyCount() != b.propertyCount())
        return "property counts of " + where;
    for (std::size_t i = 0; i < a.propertyCount(); ++i) {
        const fbx::Property& p = a.property(i);
        const fbx::Property& q = b.property(i);
        // Strings and raw values count as one kind. Text against a number is reported before
        // either side is converted.
        const bool text = p.isString() || p.isRaw();
        if (text != (q.isString() || q.isRaw()))
            return "kinds of property " + std::to_string(i) + " of " + where;
        if (text ? p.toString() != q.toString() : numbers(p) != numbers(q))
            return "values of property " + std::to_string(i) + " of " + where;
    }
    if (a.childCount() != b.childCount())
        return "child counts of " + where;
    // The child counts are equal here, so one index serves both nodes.
    for (std::size_t i = 0; i < a.childCount(); ++i) {
        std::string difference = valueDifference(a.child(i), b.child(i));
        if (!difference.empty())
            return difference;
    }
    return std::string();
}

} // namespace fbxtest
