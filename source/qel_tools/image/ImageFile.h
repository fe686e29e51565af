#pragma once

#include <QByteArray>
#include <QString>

namespace QtUniversalImageLoader {

// All bytes of a file; false when it cannot be opened or read (the readers report their own text).
bool readImageFile(const QString& fileName, QByteArray& bytes);

// Replaces the file atomically (FileTools::writeAll: a failed write leaves no half-written image
// under the final name, and an existing file as it was). Any failure is the writers' common
// Error "%1: Failed to write file".
void writeImageFile(const QString& fileName, const QByteArray& bytes);

} // namespace QtUniversalImageLoader
