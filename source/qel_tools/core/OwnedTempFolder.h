#pragma once

#include <QString>

namespace vx {

// A folder of this process's own below a temporary folder, "<prefix>-XXXXXX" (a random name, owner-only
// access), that a later process removes once this one has ended without removing it, as a kill does.
//
// The process holds an exclusive `flock` on the folder itself for as long as it keeps the folder open,
// and the kernel lets go of it when the process ends, however it ends. The folder is made by mkdtemp
// under a hidden name, ".<prefix>-XXXXXX", locked, given the mark `.vellumix3d-owner`, and only then
// renamed to its name; it goes back under a hidden name before it is emptied and removed. So an
// empty folder under the visible name is never taken for this kind (QTemporaryDir's own default names
// have that form), and an empty folder under a hidden name whose lock is free is one a kill left between
// mkdtemp and the mark, or between the removal of the mark and of the folder; or one whose process is
// about to lock it, which then finds the lock taken or the folder gone when it writes its mark, and
// makes another.
//
// `removeEnded` removes a folder only when its name has one of the two forms, it is a folder (not a
// link, not a mount) of this user and its lock can be taken, that is when no living process holds it,
// and then only when it holds the mark, or nothing at all under a hidden name; and of its contents only
// folders and plain files on the folder's own mount, the mark last, so a removal stopped halfway is
// finished by the next one. A folder it has emptied goes under a hidden name before its mark goes. A folder with
// content and no mark (an earlier version's, which held no lock, or one on a file system without locks) is never taken
// for an ended process's.
//
// Where the file system has no locks (`flock` fails with ENOLCK, as on some network file systems) the
// folder is still this process's for its run: kept without lock or mark, removed as it ends, and left
// by a kill.
class OwnedTempFolder
{
public:
    // The mark a folder of this kind holds.
    static constexpr const char* kMarkName = ".vellumix3d-owner";

    // Makes and locks a folder "<base>/<prefix>-XXXXXX"; invalid (empty path, the cause in `failure`)
    // when it cannot be made.
    OwnedTempFolder(const QString& base, const QString& prefix);
    // Removes the folder (see remove).
    ~OwnedTempFolder();
    OwnedTempFolder(const OwnedTempFolder&) = delete;
    OwnedTempFolder& operator=(const OwnedTempFolder&) = delete;

    bool isValid() const { return mDescriptor >= 0; }
    QString path() const { return mPath; }
    // Why the folder could not be made: the folder's pattern and the system's reason; empty when it was.
    QString failure() const { return mFailure; }

    // Removes the folders and plain files it holds, then the mark and the folder, and lets go of the
    // lock; the object is invalid after it.
    void remove();

    struct Removed
    {
        int folders = 0;  // folders of ended processes removed whole
        qint64 bytes = 0; // the sizes of the plain files removed from them
    };
    // Removes what the folders "<base>/<prefix>-XXXXXX" of ended processes hold, as said above, and
    // the folders once empty. Nothing else in `base` is touched.
    static Removed removeEnded(const QString& base, const QString& prefix);

    // Called with a short name of the step before removeEnded removes an emptied folder; tests end the
    // process there to see what a kill leaves.
    using StepHook = void (*)(const char* step);
    static void setStepHook(StepHook hook);

private:
    QString mPath;
    QString mFailure;
    int mDescriptor = -1;
};

} // namespace vx
