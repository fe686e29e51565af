#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as an FBX document; when that succeeds, checks that saving it unchanged gives the
// same bytes, then rewrites every value through its setter and checks that the output reads again.
// Aborts on any broken promise, so that libFuzzer reports it.
void checkFbxDocument(const std::uint8_t* data, std::size_t size);
