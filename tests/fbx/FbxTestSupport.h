#pragma once

#include <string>
#include <vector>

namespace fbxtest {

// Every FBX file of the shared fixture corpus, sorted by path.
std::vector<std::string> corpusFiles();
std::string fixture(const std::string& relative);
std::string readFile(const std::string& path);

} // namespace fbxtest
