#pragma once

// Writing media that an FBX file embeds. Their names come from the file, so only a cleaned base name
// is used: no folder, drive, "..", or control characters can steer where the bytes land.

#include <QByteArray>
#include <QSet>
#include <QString>

namespace vx {

namespace fbxscene {

// The last path component of `storedName` (either slash), without a drive, control characters,
// characters that are not portable in file names, or leading dots; `fallback` when nothing is left.
QString safeMediaFileName(const QString& storedName, const QString& fallback);

// Creates a new file in `folder` named `fileName`, or "stem-N.ext" when that exists, never through a
// link and never over an existing file, and writes `data` into it. Returns its path, or an empty
// string with the reason in `error`.
//
// Given `taken`, the files one import has written so far (to which the path is added), a plain file
// of those names that an earlier import wrote with the same bytes is taken as it is and not written
// again, so that importing a file again extracts nothing new.
QString writeMediaFile(const QString& folder, const QString& fileName, const QByteArray& data, QString* error,
                       QSet<QString>* taken = nullptr);

} // namespace fbxscene

} // namespace vx
