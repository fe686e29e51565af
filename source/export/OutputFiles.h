#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vx {

class IAbortCheck;

// What identifies the bytes of a file wherever they are copied: their number and their BLAKE2b hash
// (32 bytes, in hex). Unknown while the size is negative.
struct FileDigest
{
    qint64 size = -1;
    QByteArray blake2b;

    bool isKnown() const { return size >= 0 && blake2b.size() == 64; }
    bool operator==(const FileDigest& other) const { return size == other.size && blake2b == other.blake2b; }
    bool operator!=(const FileDigest& other) const { return !(*this == other); }
    // As the members "size" and "blake2b" of a JSON object; read back unknown unless both are well formed.
    void writeTo(QJsonObject& object) const;
    static FileDigest readFrom(const QJsonObject& object);
};
// File-system helpers of the export: names made from outside text, paths compared as the file system
// sees them, and writes that leave either the complete file or nothing under the target name.
namespace OutputFiles {

// One file-name component made from a texture type name or file suffix, which come from model files
// and user mappings: path separators, drive colons, wildcard and quoting characters and control
// characters become "_", surrounding blanks and dots go, so the result can neither leave its folder
// nor name a folder. An empty result becomes "_".
QString fileNameComponent(const QString& text);
// "a", "a and b", "a, b and c".
QString listed(const QStringList& items);
// Why fileNameComponent changes the text, in words for the user ("'\"' cannot be part of a file name on
// every system, so it became '_'"); empty when it keeps it as it is.
QString fileNameChanges(const QString& text);

// The absolute, cleaned path; for an existing file the canonical one, so that links and "."/".."
// spellings of the same file compare equal.
QString normalizedPath(const QString& path);
// True when path lies strictly below folder (both normalised).
bool isInsideFolder(const QString& path, const QString& folder);
// Equality of two normalised paths as the platform's file system compares names.
bool samePath(const QString& a, const QString& b);
// The key under which samePath finds a path equal: its normalised form, case-folded where the file
// system ignores case.
QString pathKey(const QString& path);

// Writes the image through the image loader to a temporary file beside the target and renames it
// into place; false (and no file left behind) on any failure, with the system's reason (a full disk, a
// missing permission) in `reason`. Creates missing folders. The encoder asks the abort check (may be
// null) throughout; once it answers, AbortedError is thrown, and no file is left either. The progress
// function (may be empty) is told the share of the image encoded as its rows are encoded.
bool writeImage(const QImage& image, const QString& path, const QString& format, unsigned int quality,
                QString* reason = nullptr, const IAbortCheck* abortCheck = nullptr,
                const std::function<void(double share)>& progress = {});
// The forms that write into a file the caller opened (through a folder's descriptor) and syncs and
// closes; `path` is where the file goes, for the texts. False with the reason on any failure.
bool writeAll(int descriptor, const QByteArray& bytes, QString* reason);
bool writeImage(const QImage& image, int descriptor, const QString& path, const QString& format, unsigned int quality,
                QString* reason, const IAbortCheck* abortCheck = nullptr,
                const std::function<void(double share)>& progress = {});
// One state of a file's contents: any write, truncation, rename over its name or change of mode gives
// another (the change time cannot be set back by its owner), so a file checked once can be copied only
// as it was checked.
struct FileVersion
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;

    bool operator==(const FileVersion& other) const;
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};
// The version of the file a path names (through links); nothing when it cannot be looked at.
std::optional<FileVersion> fileVersion(const QString& path);

// The digest of the plain file `leaf` of the folder open as `folder`, never through a link; unknown when
// it is no plain file or cannot be read. With `expected` known, a file of another size is not read (its
// digest has only the size).
FileDigest digestAt(int folder, const QByteArray& leaf, const FileDigest& expected = FileDigest());

// Copies a plain file; the copy keeps at most the source's permission bits, so it is never more
// readable than the source. With `expected`, the copy fails unless the file read is that version of the
// source from before its first byte to after its last.
bool copyFile(const QString& source, int descriptor, QString* reason, const FileVersion* expected = nullptr);

} // namespace OutputFiles

} // namespace vx
