#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

struct stat;

namespace vx {

// Whole-file reading and writing, copying and deleting, and a few path helpers. Failures arrive as
// Error with a text that names the file and the system's reason. Stateless; safe on any thread.
class FileTools
{
public:
    enum OpenMode
    {
        Binary = 0,
        Text = 1
    };

    // Files the user points at may come from anyone: reads of them stop at this many bytes unless
    // the caller names a smaller cap.
    static constexpr qint64 kMaxReadBytes = qint64(2) << 30;

    // The whole content of the file at path (a resource path ":/..." works too). A file-system path
    // is read as readRegularFile reads it, up to kMaxReadBytes.
    static QByteArray readAll(const QString& path, OpenMode mode);

    // The names in the folder open as `folder`, "." and ".." left out, read from its start whatever was
    // read of it before; none when it cannot be listed. The descriptor stays the caller's.
    static QList<QByteArray> entriesAt(int folder);

    // The whole content of a regular file, at most maxBytes of it. A pipe, a device, a socket or a
    // folder (named directly or through a link) is refused before it is opened, and again after the
    // open, which does not wait: a name swapped for a pipe in between cannot block the caller. Throws
    // Error "Failed to load <path>: <cause>" (not a regular file, larger than the cap, the system's
    // reason).
    static QByteArray readRegularFile(const QString& path, qint64 maxBytes = kMaxReadBytes);
    // The same read that gives the cause of a failure, without the file's name, in reason.
    static std::optional<QByteArray> tryReadRegularFile(const QString& path, qint64 maxBytes, QString* reason);
    // Only the first `count` bytes (fewer in a shorter file) of a regular file of at most maxBytes,
    // with the same checks and causes.
    static std::optional<QByteArray> tryReadRegularFileStart(const QString& path, qint64 count, qint64 maxBytes,
                                                             QString* reason);
    // The same checks without reading: the cause why path is not a regular file one may open, or
    // an empty text when it is one.
    static QString whyNotRegularFile(const QString& path);

    // Replaces the file's content by data, creating missing folders first. The bytes go to a
    // temporary file in the target's folder (one without a name where the file system makes such files),
    // which takes the target's place only once everything is written and synced, so a failure (a full disk)
    // leaves the previous file as it was and nothing else. Before a byte is written the temporary file is
    // given the replaced file's owner, group, access control list and mode, as they stand again just before
    // the rename; where the writer may not give one of them (another user's file, a group it is not in), the
    // new file's rights are narrowed until it is open to no one the old file was closed to. A kill leaves at
    // most a file of the write's own under a name made from its inode, ".<name>.<13 letters or digits>",
    // which the next write of that name removes. Returns what the caller tells the user: what could not be
    // kept, or a folder that could not be synced after the rename (the file is in place, its name may not
    // survive a power loss), each naming the file.
    static QStringList writeAll(const QString& path, const QByteArray& data, OpenMode mode);
    // Makes a file under `path` (its folder there already) that holds `bytes` from the moment it has its name,
    // of mode `mode` less the umask, never in place of anything under that name, a link leading nowhere
    // included (EEXIST then). Returns it open for reading and writing, or -1 with errno set. It is written as a
    // judged write's temporary file is, without a name or under one of the write's own that the next write
    // of the name removes after a kill; the write seam is called as for a judged write of a file not there.
    static int makeFileHolding(const QString& path, const QByteArray& bytes, mode_t mode);

    // The file a check judged: its device, inode and kind, or that nothing stood under the name. The file is
    // held open as long as any copy of its identity lives: a file removed gives its inode to the next one
    // made, but not while it is open, so its device and inode name it alone. Its times, mode and links are
    // no part of it: a backup tool's hard link, a touch or the copy an overlay file system makes of a file
    // on its lower layer leave it the same file.
    class HeldFile;
    struct FileIdentity
    {
        bool there = false;
        quint64 device = 0;
        quint64 inode = 0;
        quint32 kind = 0;
        std::shared_ptr<const HeldFile> held;

        // Whether the file of `entry` (what fstat or fstatat says) is this one, as the file held says now.
        bool is(const struct stat& entry) const;
    };
    // What `path` leads to now, links followed, held open.
    static FileIdentity identityOf(const QString& path);
    // The file open at `fd`, held through a descriptor of its own; the caller keeps `fd`.
    static FileIdentity identityOfOpen(int fd);
    // writeAll into the file that was judged, whatever is done to its name meanwhile: the name is resolved
    // once (a link at its end followed), the folder it leads to is held, the temporary file made there and
    // renamed onto that folder's entry, which replaces whatever stands there and never follows a link. When
    // the entry is no longer `judged` (another file, a link, something where nothing was), nothing is
    // written and an Error names the file. A link to a file not there is followed, and the file made where
    // it leads, unless the link lies in a sticky folder or one others may write and is owned neither by this
    // user nor by the folder's owner: someone else may have put it there (as the kernel's protected links judge).
    static QStringList writeAll(const QString& path, const QByteArray& data, OpenMode mode, const FileIdentity& judged);

    // Where a judged write lets a test change the name it writes, as another process may, or stop it.
    enum class WriteStep
    {
        BeforeNameResolved,
        // Where the file system makes no file without a name, the temporary file is made under a name and not
        // yet locked.
        Made,
        // The temporary file is made, or written and about to be synced: nothing of the write has a name
        // yet where the file system makes files without one.
        Created,
        Syncing,
        BeforeReplacing,
        // Where a file stood, the temporary file has its name of the write's own beside it and is about to be
        // renamed onto it.
        Linked,
    };
    using WriteSeam = std::function<void(WriteStep step, const QString& path)>;
    // For tests: `seam` is called at each step of every judged write until it is cleared (an empty one).
    static void setWriteSeam(WriteSeam seam);
    // The calls to the system a judged write lets a test answer, as a system without the call or a failing
    // disk would.
    enum class WriteCall
    {
        // faccessat2: whether the file replaced may be written.
        AccessCheck,
        // The folder's fsync after the rename.
        FolderSync,
    };
    // The errno the call fails with, or 0 to make it as usual.
    using WriteFailure = std::function<int(WriteCall call)>;
    // For tests: `failure` answers for the calls of every judged write until it is cleared (an empty one).
    static void setWriteFailure(WriteFailure failure);

    static void copyFile(const QString& source, const QString& target);
    // Copies every non-hidden file below sourceDir into targetDir, keeping the relative paths.
    static void copyFilesRecursive(const QString& sourceDir, const QString& targetDir);

    // Deletes each listed file that exists; stops at the first failure.
    static void deleteFiles(const QStringList& paths);

    // Renews the modification time by writing the first byte again; creates a missing file.
    // Reports nothing.
    static void touchFile(const QString& path);
    static void touchFiles(const QStringList& paths);

    // Removes a folder with everything in it; true when nothing is left. Links are removed as links
    // and never followed: what they point at lies outside the tree.
    static bool removeDir(const QString& path);

    // The longest leading folder part, ending with "/", that all paths share ("" if none).
    static QString longestCommonPathPrefix(const QStringList& paths);

    // Qt decodes file names as UTF-8 and cannot give back bytes that are not: a name that is not UTF-8
    // never opens. escapedFileName shows such a name with each byte outside UTF-8 as \xHH.
    static bool isUtf8(const QByteArray& name);
    static QString escapedFileName(const QByteArray& name);
    // `path` made absolute against the process's current folder, joined as the kernel takes it (its ".."
    // steps kept, KernelPath::joined), and refused (FileError) as too long where the system cannot take it
    // whole (a current folder deeper than the system names). Qt's own current path
    // decodes a folder's name that is not UTF-8 with U+FFFD, which names another folder (one a run would
    // make), and gives no sign of a folder that was removed: here the folder is read as the system's
    // bytes, and a relative path is refused (FileError) when the folder is gone or its name is not UTF-8,
    // the folder named with those bytes escaped. An absolute path never needs it.
    static QString absoluteFromCurrentFolder(const QString& path);
    // Why nothing is found at `path`: "File not found" where nothing is there, else the system's cause
    // (a name too long, a file where a folder must be, a folder that may not be searched).
    static QString whyNotFound(const QString& path);
    // For a path that names no file because Qt decoded it from bytes that are not UTF-8 (a dropped
    // or chosen file): the file its folder holds under such bytes, with the folder, the bytes escaped.
    // Empty when there is none.
    static QString undecodableName(const QString& path);

    // "*" -> ".*", "?" -> ".", regular-expression metacharacters escaped (square brackets are kept
    // as a character class), anchored at both ends.
    static QRegularExpression wildcardToRegularExpression(const QString& wildcard, Qt::CaseSensitivity cs);
};

} // namespace vx
