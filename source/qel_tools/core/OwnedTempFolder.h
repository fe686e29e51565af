#pragma once

#include <QString>

namespace vx {

// A folder of this process's own below a temporary folder, "<prefix>-XXXXXX" (mkdtemp: a random name,
// owner-only access), that a later process removes once this one has ended without removing it, as a
// kill does.
//
// The process holds an exclusive `flock` on the folder itself for as long as it keeps the folder open,
// and the kernel lets go of it when the process ends, however it ends. A mark, `.vellumix3d-owner`, is
// written into the folder once the lock is held: a folder without it (one being made, or one of an
// earlier version that held no lock) is never taken for an ended process's. `removeEnded` removes a
// folder only when its name has the pattern, it is a folder (not a link) of this user, it holds the
// mark and its lock can be taken, that is when no living process holds it; and of its contents only
// folders and plain files, the mark last, so a removal stopped halfway is finished by the next one.
class OwnedTempFolder
{
public:
    // The mark a folder of this kind holds.
    static constexpr const char* kMarkName = ".vellumix3d-owner";

    // Makes and locks a folder "<base>/<prefix>-XXXXXX"; invalid (empty path) when that fails.
    OwnedTempFolder(const QString& base, const QString& prefix);
    // Removes the folder (see remove).
    ~OwnedTempFolder();
    OwnedTempFolder(const OwnedTempFolder&) = delete;
    OwnedTempFolder& operator=(const OwnedTempFolder&) = delete;

    bool isValid() const { return mDescriptor >= 0; }
    QString path() const { return mPath; }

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

private:
    QString mPath;
    int mDescriptor = -1;
};

} // namespace vx
