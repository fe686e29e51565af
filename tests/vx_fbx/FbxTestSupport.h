#pragma once

#include "platform/fbx/FbxNode.h"

#include <string>
#include <vector>

using namespace vx;

namespace fbxtest {

// Every FBX file of the shared fixture corpus, sorted by path.
std::vector<std::string> corpusFiles();
std::string fixturePath(const std::string& relative);
std::string readFile(const std::string& path);
// Empty when both trees hold the same names, strings and numbers (numbers compared by value, so
// that ASCII documents, whose numbers have no width, compare equal across a rewrite); otherwise
// a description of the first difference.
std::string valueDifference(const fbx::Node& a, const fbx::Node& b);

} // namespace fbxtest
