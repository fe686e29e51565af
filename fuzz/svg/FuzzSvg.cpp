// The check of a drawing's XML on arbitrary bytes: must refuse cleanly or hand back text that stays
// within the drawing's bounds.
#include "qel_tools/core/Error.h"
#include "qel_tools/image/SvgDrawing.h"

#include <QGuiApplication>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text in a drawing needs fonts, and fonts need the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QImageReader::setAllocationLimit(64); // megabytes; keeps forged sizes cheap to reject
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray text = QtUniversalImageLoader::checkedDrawing(bytes, QStringLiteral("fuzz: "));
        if (text.size() > QtUniversalImageLoader::kMaxDrawingTextBytes)
            std::abort();
    } catch (const Error&) {
    }
    return 0;
}
