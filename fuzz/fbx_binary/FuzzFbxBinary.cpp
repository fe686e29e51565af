// Binary FBX reader and writer on arbitrary bytes (inputs that are not binary FBX are skipped).
#include "FbxFuzzCheck.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char magic[] = "Kaydara FBX Binary  ";
    if (size < sizeof magic || std::memcmp(data, magic, sizeof magic) != 0)
        return 0;
    checkFbxDocument(data, size);
    return 0;
}
