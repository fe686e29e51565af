#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vx {

// The output folder of one packing run, held open from the start of the run to its end. The folder the
// user named is opened once (links in that path are the user's choice); below it every name is
// reached relative to the folder's descriptor and never through a symbolic link: the textures folder
// is opened with O_NOFOLLOW, files are read with O_NOFOLLOW, created with O_EXCL, moved with
// renameat and removed with unlinkat, which act on a link itself and never on what it points at.
//
// While the object lives the run holds an advisory lock (flock) on a file in the folder, so two runs
// never write into one folder at once. A name is "NAME" (in the folder) or "textures/NAME".
class OutputFolder
{
public:
    // Opens the folder, creating it and its missing parents, and takes its lock. Throws FileError
    // naming the folder (or the name in the way) with the system's reason when it cannot be created or
    // opened, when another run holds its lock, or when "textures" is a link or not a folder.
    explicit OutputFolder(const QString& path);
    // Releases the lock and removes the lock file; removes the folders the run created when the run
    // did not finish and they are empty.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    static QString lockFileName();
    static QString texturesFolderName();

    QString path() const { return mPath; }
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

    // A new, empty folder of the run inside the output folder (owner-only access), for outputs that
    // are not complete yet; created on first use. Throws FileError with the system's reason.
    QString stagingFolder();
    // Removes the staging folder with everything in it.
    void removeStagingFolder();

    // Moves the staged file (a name in the staging folder) to `name`. A file already there is replaced
    // only when `replace` is set and it is a plain file; it is kept aside until dropPlacements, so that
    // undoPlacements can put it back. False with the reason when the name is taken or the move fails.
    bool place(const QString& stagedName, const QString& name, bool replace, QString* reason);
    // Puts back what the placements so far replaced and removes what they added, last first.
    void undoPlacements();
    // The placements stay; the files they replaced go with the staging folder.
    void keepPlacements();

    // The run finished: the folder stays even when the run created it.
    void keep() { mKeep = true; }

private:
    void release();
    // The descriptor of the folder holding `name` and the name's last component; -1 when the name is
    // not one of the two forms or its folder is not open.
    int folderOf(const QString& name, QByteArray* leaf) const;
    int openTextures();

    struct Placement
    {
        QString name;
        QByteArray backup; // name in the staging folder of the file it replaced; empty when it added one
    };

    QString mPath;
    int mFolder = -1;
    int mTextures = -1;
    int mLock = -1;
    int mStaging = -1;
    QByteArray mStagingName;
    QStringList mCreatedFolders;
    bool mCreatedTextures = false;
    QList<Placement> mPlacements;
    int mBackups = 0;
    bool mKeep = false;
};

} // namespace vx
