// Feeds arbitrary bytes, line by line, to the reading of an HTTP answer's head.
#include "qel_tools/app/HttpAnswerHead.h"

#include <cstddef>
#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpAnswerHead head;
    volatile qsizetype total = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        if (head.addLine(line + '\n'))
            total = total + head.headers().size() + head.header("Location").size() + head.reasonPhrase().size();
    }
    total = total + head.status();
    return 0;
}
