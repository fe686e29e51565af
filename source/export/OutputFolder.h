#pragma once

#include "export/OutputFiles.h"
#include "export/OutputJournal.h"
#include "export/OutputKey.h"
#include "qel_tools/core/MadeFolders.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

// The output folder of one packing run, held open from the start of the run to its end. The folder the
// user named is opened once (links in that path are the user's choice); below it every name is
// reached relative to the folder's descriptor and never through a symbolic link: the textures folder
// is opened with O_NOFOLLOW, files are read with O_NOFOLLOW, created with O_EXCL, moved with
// renameat and removed with unlinkat, which act on a link itself and never on what it points at.
//
// While the object lives the run holds an advisory lock (flock) on a file in the folder, so two runs
// never write into one folder at once. A name is "NAME" (in the folder) or "textures/NAME".
//
// A placement (the moves of a run's staged files to their names, then the commit) is written to a
// journal in the folder, synced, before its first rename. A run killed meanwhile leaves the journal:
// the next one to take the lock rolls the placement back, or finishes it when the commit's name holds
// the staged commit file, and removes what killed runs left (their staging folders). The folder's
// files may have been copied, synced or planted, so nothing in it is known by its inode: the journal
// keeps the size and hash of each staged file, a name is given back its earlier file only while it
// holds the run's staged file or nothing, a removal happens only while the file is the one expected,
// and a journal naming anything but the program's outputs is not followed but set aside, kept. The
// journal and the mark of each staging folder are signed with this user's OutputKey: a journal or a
// mark that does not check out (planted, or of another user or machine) is never acted on.
class OutputFolder
{
public:
    // Opens the folder, creating it and its missing parents, and takes its lock. Throws FileError
    // naming the folder (or the name in the way) with the system's reason when it cannot be created or
    // opened, when another run holds its lock, or when "textures" is a link or not a folder; and before
    // anything is made, when it holds the folder of this user's key (OutputKey::location).
    explicit OutputFolder(const QString& path);
    // Releases the lock and removes the lock file; removes the folders the run created when the run
    // did not finish and they are empty.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    static QString lockFileName();
    static QString journalFileName();
    static QString texturesFolderName();
    // The file a run writes first into each staging folder it makes.
    static QString stagingMarkName();

    QString path() const { return mPath; }
    // This user's key, read when the folder was opened; it signs the folder's own files. Never one kept
    // inside the folder.
    const OutputKey& key() const { return mKey; }
    // Why state a run of this user signed may not check out here: the key's path, its fault and how to
    // mend it, when there is no key or it was made by this run; else empty.
    QString keyFault() const;
    // The warning about the key among takeWarnings, empty when there is none.
    QString keyWarning() const { return mKeyWarning; }
    // The absolute path of a name of the folder.
    QString filePath(const QString& name) const;

    enum class Kind
    {
        Missing,
        File,
        Folder,
        Link,
        Other
    };
    // What a name is, without following a link. A name in a textures folder that does not exist is
    // Missing.
    Kind kind(const QString& name) const;
    // Every name in the textures folder.
    QStringList textureNames() const;

    // The bytes of a plain file of the folder, up to maxBytes; ok is false (and nothing read) when the
    // name is missing, is larger, is not a plain file (a link, a folder, a device) or cannot be read.
    QByteArray readFile(const QString& name, qint64 maxBytes, bool* ok) const;
    // Replaces a file of the folder as a whole: a new file, written and synced, moved over the name. A
    // link at the name is replaced, never written through. False with the system's reason.
    bool writeFile(const QString& name, const QByteArray& bytes, QString* reason);
    // Removes a plain file; a link, a folder or anything else at the name stays. False when nothing
    // was removed.
    bool removeFile(const QString& name);

    // Creates the textures folder when missing. Throws FileError with the system's reason.
    void makeTexturesFolder();

    // Writes a new file `stagedName` of the run's staging folder (a folder inside the output folder
    // with owner-only access and a random name, made on first use) through that folder's descriptor,
    // never by path: `write` writes into the open file. The file is synced and closed after. False
    // with the reason (and no file left) when it cannot be created, `write` fails or the sync fails;
    // throws FileError when the staging folder cannot be made, and lets what `write` throws through.
    bool writeStaged(const QString& stagedName, const std::function<bool(int descriptor, QString* reason)>& write,
                     QString* reason);
    // Removes the staging folder with everything in it.
    void removeStagingFolder();

    // One move of a placement: the staged file to `name`, replacing a plain file there only when
    // `replace` is set and the file there is `earlier` (never when that is unknown).
    struct Move
    {
        QString staged;
        QString name;
        bool replace = false;
        FileDigest earlier;
    };
    // A file a placement removes once committed, as long as it is still `digest`.
    using Removal = OutputJournal::Removal;
    // Starts a placement: `moves` in order, then `commit` (which replaces whatever plain file or link
    // is at its name; it may be staged later, before commit is called), then the removal of
    // `removals`. Writes and syncs its journal; throws FileError with the system's reason when it
    // cannot.
    void beginPlacement(const QList<Move>& moves, const Move& commit, const QList<Removal>& removals);
    // The digest of a file staged for the placement, known once the journal names it (at the latest
    // when it is placed); unknown for any other name.
    FileDigest stagedDigest(const QString& stagedName) const;
    // Makes the move of the staged file. A file it replaces is kept aside until the commit, so that
    // undoPlacements can put it back. False with the reason when the name is taken or the move fails.
    bool place(const QString& stagedName, QString* reason);
    // Notes the staged commit file in the journal, syncs the moves, makes the commit move, then removes
    // the placement's removals, the files kept aside and the journal. False with the reason when the
    // commit file is not staged or the commit move fails; nothing is committed.
    bool commit(QString* reason);
    // Puts back what the moves so far replaced and removes what they added, last first, and ends the
    // placement.
    void undoPlacements();

    // The run finished: the folder stays even when the run created it.
    void keep() { mKeep = true; }

    // The digest of a plain file of the folder (see OutputFiles::digestAt).
    FileDigest digest(const QString& name, const FileDigest& expected = FileDigest()) const;
    // What the user should know that the folder did on its own: no usable key, a journal set aside
    // (naming the staging folder it names), a file left in place because it is not the one expected;
    // and, on every run while both are there, a journal an earlier run set aside and its staging folder.
    // Each is given once.
    QStringList takeWarnings();
    // The text of a warning about a file of the folder left where it is: `changed` when the folder's
    // state gives the file's size and hash and the file no longer has them, else as a file nothing shows
    // to be the program's.
    QString leftInPlace(const QString& name, bool changed = false) const;

    // Called with a short name of the step when a staged file is created and before each change a
    // placement makes to the folder's entries (and each sync that orders them); tests end the process
    // there to see what a kill leaves.
    using StepHook = void (*)(const char* step);
    static void setStepHook(StepHook hook);

private:
    void release();
    // The descriptor of the folder holding `name` and the name's last component; -1 when the name is
    // not one of the two forms or its folder is not open.
    int folderOf(const QString& name, QByteArray* leaf) const;
    int openTextures();

    int stagingFolder();

    struct Placement : OutputJournal::Entry
    {
        FileDigest earlier; // what the file it replaces must be, when known
    };
    // Notes the digest of each staged file written since; true when one was new.
    bool noteDigests();
    void writeJournal();
    // Takes a journal only when it checks out (OutputJournal::read).
    bool readJournal(const QByteArray& bytes);
    // The bytes of the mark of the staging folder of that name; true when a folder holds its mark.
    QByteArray markOf(const QByteArray& folderName) const;
    bool isMarked(int folder, const QByteArray& folderName) const;
    void removeJournal();
    // Keeps a journal (its bytes) that is not followed under another name, with a warning naming both
    // and the staging folder it names.
    void setJournalAside(const QByteArray& bytes);
    // The staging folders that the journals set aside in the folder name and that are still there,
    // with a warning for each pair that an earlier run set aside.
    QList<QByteArray> stagingOfJournalsSetAside();
    // A new staging folder's name, and whether a name is one this user's key made (see kNamePurpose).
    QByteArray newStagingName() const;
    QByteArray nameSignature(const QByteArray& letters) const;
    bool isSignedName(const QByteArray& name) const;
    // Removes a file only while it is `digest`; one that is not stays, with a warning.
    void removeIfUnchanged(const QString& name, const FileDigest& digest);
    // Undoes one move as far as it was made.
    void undo(const Placement& placement);
    // The commit was made: the removals, the files kept aside and the journal go.
    void finishCommit();
    // Ends a placement a killed run left, and removes the staging folders and temporary files of
    // killed runs.
    void recover();
    // True when the name holds a plain file of that known digest.
    bool holds(int folder, const QByteArray& leaf, const FileDigest& digest) const;
    void sync(int folder);
    // True when the lock file under its name is the one held.
    bool holdsLock() const;

    QString mPath;
    OutputKey mKey;
    int mFolder = -1;
    int mTextures = -1;
    int mLock = -1;
    int mStaging = -1;
    QByteArray mStagingName;
    MadeFolders mMadeFolders;
    MadeFolders mMadeTextures;
    QList<Placement> mPlan;
    QHash<QString, int> mPlanIndex;
    Placement mCommit;
    QList<Removal> mRemovals;
    QStringList mWarnings;
    QList<QByteArray> mSetAsideNow; // the names of the journals this run set aside
    QString mKeyWarning;
    bool mPlanMakesTextures = false;
    bool mPlanRecovered = false; // the placement is a killed run's, read from its journal
    bool mKeep = false;
};

} // namespace vx
