#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

namespace vx {

// The folders one call made, each held by what the call holds of it: the folder it was made in, kept
// open, and its device and inode. A name on the way may be a link that another process re-points, or a
// made folder may be moved and another put in its place: a folder is removed only through the open
// folder it was made in, and only while the entry there is still the one made, so that nothing the
// call did not make is ever removed. Not shared between threads.
class MadeFolders
{
public:
    MadeFolders() = default;
    // Closes what it holds; removes nothing.
    ~MadeFolders();
    MadeFolders(MadeFolders&& other) noexcept;
    MadeFolders& operator=(MadeFolders&& other) noexcept;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    // Makes the folders of `folder` that are not there, from the top down, each where the kernel takes
    // its name (KernelPath::foldersToMake), as `mkdir -p` does: a folder there when its turn comes,
    // whoever made it, is used and never counted as made. `error` is 0, or the errno of the step that
    // failed (a read-only or full file system, a folder that may not be written, a file in the way)
    // with `failedAt` naming the folder of that step; the folders made before it are removed again.
    static MadeFolders make(const QString& folder, int* error, QString* failedAt);
    // The cause of a step `make` refused, for a save that names its own file: the system's words and
    // the folder, "Permission denied (making the folder /a/b)".
    static QString whyNotMade(int error, const QString& failedAt);
    // Makes the folder `name` in the open folder `parent` (shown as `path`) with `mode`, unless it is
    // there. False with errno set when it is not there and cannot be made; a folder made is added.
    bool makeIn(int parent, const QByteArray& name, const QString& path, mode_t mode);

    bool isEmpty() const { return mFolders.isEmpty(); }
    // Removes the folders made, the innermost first, each only while it is empty and still the one
    // made; then holds none. One that holds anything stays.
    void removeEmpty();
    // Holds none, removing nothing: the folders stay.
    void keep();

    // Called with "make" before each folder is made and with "remove" before each made folder is
    // checked and removed, with its path: tests act there as another process may.
    using StepHook = void (*)(const char* step, const QString& folder);
    static void setStepHook(StepHook hook);

private:
    struct Made
    {
        int parent = -1;
        QByteArray name;
        dev_t device = 0;
        ino_t inode = 0;
        QString path;
    };
    // Notes the folder `name` of `parent`, made by this call and open as `folder`.
    void add(int parent, const QByteArray& name, int folder, const QString& path);
    void close();

    QList<Made> mFolders; // outermost first
};

} // namespace vx
