#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// JPEG through libjpeg, into the image Qt's own JPEG reader gives: grey as Grayscale8, colour and CMYK
// as RGB32 (CMYK turned to RGB as Qt turns it), with the resolution, the comments as texts and the ICC
// profile as colour space. The EXIF orientation is not applied, as Qt's reader does not apply it
// unless asked.
//
// The bytes come from strangers. libjpeg never prints here, and a file it decodes only by guessing
// is refused: a warning of corrupt or lost data (a bad Huffman code, a scan cut short by a marker, data
// where a marker belongs) ends the decode with Error "`failure`" followed by the decoder's text and
// the byte it had reached, as does a failure of the decoder. Stray bytes between two segments before
// the first scan lose nothing and are passed over, as Qt's reader passed over them. The size in the
// header counts against the image budget (checkDecodedSize) before any pixel is decoded, what the
// decoder may take beside the image is bounded by the image's size, and so is its time: a file is
// refused whose scans go over one colour component more than 64 times (a picture needs a handful),
// begin a coefficient again that an earlier scan began (no encoder does: under arithmetic coding, where
// bytes do not bound the work, this is what does), decode more than 8 times the 64 coefficients of its
// blocks (a picture needs at most 4), or hold more than 3 bytes a sample beside their restart markers (a
// picture at most about 1.9). The abort check (may be null) is asked as libjpeg reports its progress, at least once a
// row and while it reads the scans of a progressive file; once it answers, the decode ends with AbortedError.
QImage decodeJpeg(const QByteArray& bytes, const QString& fileName, const QString& failure,
                  const IAbortCheck* abortCheck);

} // namespace QtUniversalImageLoader

} // namespace vx
