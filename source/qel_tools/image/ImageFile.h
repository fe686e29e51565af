#pragma once

#include <QByteArray>
#include <QString>

namespace QtUniversalImageLoader {

// Reads all bytes of a file; false when it cannot be opened or read.
bool readFileBytes(const QString& fileName, QByteArray& bytes);

enum class FileWriteResult { Written, OpenFailed, WriteFailed };

// Writes the bytes under a temporary name beside the target and renames it over the target only when
// every byte reached the disk, so a failed write (full disk, lost device) never leaves a half-written
// image under the final name and an existing file stays as it was.
FileWriteResult writeFileAtomically(const QString& fileName, const QByteArray& bytes);

// writeFileAtomically with the writers' common failure text "%1: Failed to write file".
void writeImageFile(const QString& fileName, const QByteArray& bytes);

} // namespace QtUniversalImageLoader
