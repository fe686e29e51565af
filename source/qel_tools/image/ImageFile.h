#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// Image files are read whole, and only regular files are read: texture names come from model files
// anyone may have written.
constexpr qint64 kMaxImageFileBytes = (qint64(1) << 30) + (qint64(1) << 20);

// The memory budget of one image, checked against the size its header states before any pixel is
// decoded. The decoded image, at 4 bytes a pixel, stays within the image cache's limit (1 GiB,
// 16384 x 16384 pixels). What the run holds for it while it packs it stays within what its file's
// bytes can hold, 32768 bytes for each byte of the file (a 1-bit PNG of one colour decodes to that
// much; real textures stay far below), and that counts the working copies, kWorkingBytesPerPixel in
// all: the decoded image (up to 4 bytes), the atlas pixels it becomes (4), their coverage (1), and the
// shape masks and the extrusion's working bits. Any image of up to 4096 x 4096 pixels passes that
// second test. A drawing (SVG), whose size its file does not bound, may decode to 64 MiB, and its
// sides may be at most kMaxDrawingSide pixels each, however few pixels it has.
constexpr qint64 kImageBudgetFloor = qint64(64) << 20;
constexpr int kMaxDrawingSide = 1 << 16;
constexpr qint64 kDecodedBytesPerFileByte = 32768;
constexpr qint64 kWorkingBytesPerPixel = 12;

// All bytes of an image file. Throws Error "<failure>: <cause>" when it is missing, is not a regular
// file, is larger than kMaxImageFileBytes or cannot be read; failure is the reader's own text, which
// names the file.
QByteArray readImageFile(const QString& fileName, const QString& failure);

// Throws Error "<file>: <cause>" when an image of that size, read from a file of fileBytes bytes,
// would take more than its budget, or when a drawing has a side longer than kMaxDrawingSide; otherwise
// reserves its pixels (reserveDecodedBytes).
void checkDecodedSize(const QString& fileName, const QSize& size, qint64 fileBytes, bool drawing = false);

// Decodes run side by side (ImageCache::decodeSideBySide) hold together at most this many bytes of
// decoded pixels, as much as the image cache holds, so that reading several images at once takes no
// more memory than the cache and one image of its largest size.
constexpr qint64 kSideBySideDecodeBytes = qint64(1) << 30;

// One decode among others run side by side, on the thread that decodes it: while it lives, the
// pixels that checkDecodedSize (and the TGA and PSD readers, through reserveDecodedBytes) lets the
// decode allocate count against kSideBySideDecodeBytes, and a decode whose pixels do not fit beside
// those of the decodes under way waits for them, asking `stop` every few milliseconds (AbortedError).
// A decode alone always goes ahead, and so does a decode's second image once it holds its first.
class SideBySideDecode
{
public:
    explicit SideBySideDecode(const IAbortCheck* stop);
    ~SideBySideDecode();
    SideBySideDecode(const SideBySideDecode&) = delete;
    SideBySideDecode& operator=(const SideBySideDecode&) = delete;

    void reserve(qint64 bytes);

private:
    const IAbortCheck* mStop;
    SideBySideDecode* mOuter;
    qint64 mHeld = 0;
};

// Counts the decoded pixels of an image about to be allocated against the side-by-side budget when
// this thread decodes side by side (SideBySideDecode); does nothing otherwise.
void reserveDecodedBytes(qint64 bytes);

// Replaces the file atomically (FileTools::writeAll: a failed write leaves no half-written image
// under the final name, and an existing file as it was). Any failure is the writers' common
// Error "%1: Failed to write file".
void writeImageFile(const QString& fileName, const QByteArray& bytes);

} // namespace QtUniversalImageLoader

} // namespace vx
