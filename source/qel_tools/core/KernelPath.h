#pragma once

#include <QString>

namespace vx {

// Paths as the kernel takes them. A ".." goes up from where the folder before it leads, a link
// followed first, as the shell, the kernel and every other tool reading these files take it;
// QDir::cleanPath (and QFileInfo::absoluteFilePath and absolutePath, QDir::absolutePath and
// relativeFilePath, which clean) drop "x/.." by text, which is another folder wherever x is a link.
// So a path is made whole here by joining without removing "..", or resolved by the file system.
class KernelPath
{
public:
    // The longest path the system takes whole, in bytes (PATH_MAX without its terminating zero).
    static constexpr int kMaxBytes = 4095;

    // `path` with repeated slashes, "." steps and a trailing slash dropped; ".." steps stay where
    // they are (one right after the root names the root).
    static QString tidy(const QString& path);
    // `name` taken in `folder`: an absolute name is itself, a relative one is put after the folder;
    // tidied, never cleaned.
    static QString joined(const QString& folder, const QString& name);
    // `path` joined to the current folder.
    static QString absolute(const QString& path);
    // The folder that holds what `path` names: its text before its last name ("/" for a name at the
    // root), so that a name taken in it reaches the file beside `path`.
    static QString folderOf(const QString& path);
    // The same file named without "..": each ".." steps back by text after a folder, as QDir::cleanPath
    // does, and from where the link leads after a link (realpath of the part before it), as the kernel
    // goes. A path without links comes back as QDir::cleanPath gives it, so that names shown, compared
    // or stored before stay as they were.
    static QString resolved(const QString& path);
    // The name with every link resolved: the part that exists through realpath, the rest, which does
    // not exist yet and is made as folders, cleaned.
    static QString physical(const QString& path);
    // The name of `path` relative to `folder` (both absolute) that, joined to `folder`, reaches the
    // same file: as QDir::relativeFilePath gives it where that stays below the folder or no link is
    // climbed, else counted from where the folder's links lead.
    static QString relative(const QString& folder, const QString& path);
    // Why the system cannot take `path` (a whole path longer than kMaxBytes or a name longer than the
    // folder allows), in words; empty when it can.
    static QString whyTooLong(const QString& path);
};

} // namespace vx
