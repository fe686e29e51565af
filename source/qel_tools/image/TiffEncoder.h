#pragma once

#include "qel_tools/image/ImageEncoding.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// TIFF through libtiff, one row at a time, LZW-compressed: Grayscale8 as grey, images with alpha as
// 8-bit RGBA (alpha not premultiplied), every other format as 8-bit RGB. The resolution is kept. The
// abort check (may be null) is asked before every row: once it answers, the encode ends there with
// AbortedError. libtiff never prints: its failures end with Error "`fileName`: Failed to write file: "
// and its text.
QByteArray encodeTiff(const QImage& image, const QString& fileName, const IAbortCheck* abortCheck,
                      const EncodeProgress& progress = {});

} // namespace QtUniversalImageLoader

} // namespace vx
