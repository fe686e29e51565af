#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace vx {

namespace QtUniversalImageLoader {

// Image files are read whole, and only regular files are read: texture names come from model files
// anyone may have written.
constexpr qint64 kMaxImageFileBytes = (qint64(1) << 30) + (qint64(1) << 20);

// The memory budget of one decoded image, checked against the size its header states before any
// pixel is decoded: at most the image cache's limit (1 GiB, 16384 x 16384 pixels of 4 bytes), and
// no more than its file's bytes can hold, 32768 decoded bytes for each byte of the file (a 1-bit PNG
// of one colour reaches that; real textures stay far below); any image of up to 64 MiB (4096 x 4096)
// passes that second test. A drawing (SVG), whose size its file does not bound, gets only the 64 MiB.
constexpr qint64 kImageBudgetFloor = qint64(64) << 20;
constexpr qint64 kDecodedBytesPerFileByte = 32768;

// All bytes of an image file. Throws Error "<failure>: <cause>" when it is missing, is not a regular
// file, is larger than kMaxImageFileBytes or cannot be read; failure is the reader's own text, which
// names the file.
QByteArray readImageFile(const QString& fileName, const QString& failure);

// Throws Error "<file>: <cause>" when an image of that size, read from a file of fileBytes bytes,
// would take more than its budget.
void checkDecodedSize(const QString& fileName, const QSize& size, qint64 fileBytes, bool drawing = false);

// Replaces the file atomically (FileTools::writeAll: a failed write leaves no half-written image
// under the final name, and an existing file as it was). Any failure is the writers' common
// Error "%1: Failed to write file".
void writeImageFile(const QString& fileName, const QByteArray& bytes);

} // namespace QtUniversalImageLoader

} // namespace vx
