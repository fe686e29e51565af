#pragma once

#include "qel_tools/image/ImageEncoding.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// Baseline JPEG through libjpeg, one row at a time, at a quality from 0 to 100 (larger values count as
// 100): Grayscale8 as grey, every other format as RGB with its alpha left out. The resolution is kept
// (JFIF density in dots per inch). The abort check (may be null) is asked before every row: once it
// answers, the encode ends there with AbortedError. libjpeg never prints: its failures end with Error
// "`fileName`: Failed to write file: " and its text.
QByteArray encodeJpeg(const QImage& image, int quality, const QString& fileName, const IAbortCheck* abortCheck,
                      const EncodeProgress& progress = {});

} // namespace QtUniversalImageLoader

} // namespace vx
