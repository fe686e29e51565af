#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// PNG through libpng, into the image Qt's own PNG reader gives: 1-bit grey and 1-bit palette images as
// Mono, other palette images and grey with a transparent value or below 8 bits as Indexed8, 8- and
// 16-bit grey as Grayscale8 and Grayscale16, 16-bit colour (and 16-bit grey with transparency) as
// RGBX64 or RGBA64, everything else as RGB32 or ARGB32. No gamma is applied: the file's colour space
// (iCCP, sRGB, or gAMA with cHRM) is attached to the image, with its resolution, offset and texts.
//
// The bytes come from strangers. libpng never prints here: a failure ends the decode with Error
// "`failure`" followed by its cause, which says where the file ends when it is cut short and which
// chunk is damaged otherwise. The size in the header counts against the image budget
// (checkDecodedSize) before any pixel is decoded. The abort check (may be null) is asked before every
// row; once it answers, the decode ends with AbortedError.
QImage decodePng(const QByteArray& bytes, const QString& fileName, const QString& failure,
                 const IAbortCheck* abortCheck);

} // namespace QtUniversalImageLoader

} // namespace vx
