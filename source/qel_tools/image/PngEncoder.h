#pragma once

#include "qel_tools/image/ImageEncoding.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// PNG through libpng, one row at a time at zlib's strongest level: RGB32 as 8-bit RGB, ARGB32 and other
// formats with alpha as 8-bit RGBA, Indexed8 as a palette (with transparency when a colour has alpha),
// Grayscale8 and Grayscale16 as grey, 16-bit colour formats as 16-bit RGB or RGBA. The resolution is
// kept (pHYs). The abort check (may be null) is asked before every row: once it answers, the encode
// ends there with AbortedError. libpng never prints: its failures (out of memory) end with Error
// "`fileName`: Failed to write file: " and its text.
QByteArray encodePng(const QImage& image, const QString& fileName, const IAbortCheck* abortCheck,
                     const EncodeProgress& progress = {});

} // namespace QtUniversalImageLoader

} // namespace vx
