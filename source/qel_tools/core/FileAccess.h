#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace vx {

// Who may read, write and run a file: its owner, its group, its mode bits and its POSIX access control list
// (the `system.posix_acl_access` entries, read and written through libacl), as one value. A file without a
// list has the three entries its mode bits make. A save reads it from the file it replaces and gives it to
// the new file, narrowed where the saver may not give the file to the old owner or group, so that the new
// file is open to no one the old one was closed to.
class FileAccess
{
public:
    enum Right
    {
        Run = 1,
        Write = 2,
        Read = 4,
    };

    // A user as the kernel judges one: the effective user and every group it acts as.
    struct Actor
    {
        uid_t user = 0;
        QList<gid_t> groups;
        // Root only: whether the system lets it give a file to another user or group (it does not without
        // CAP_CHOWN, in a user namespace that does not map the file's owner, on an export that squashes root).
        bool givesAway = true;
        // This process's effective user and groups.
        static Actor current();
        // `user` with the groups the user database gives it; none where it does not know the user.
        static Actor known(uid_t user);
        bool isIn(gid_t group) const { return groups.contains(group); }
    };

    // The step of applyTo that failed.
    enum class Failed
    {
        Nothing,
        Ownership,
        List,
        Mode,
    };

    // The access of the file open at `fd` (an O_PATH descriptor will do, and nothing is opened for writing,
    // so an overlay's lower file stays below); none when the file cannot be looked at, errno set.
    static std::optional<FileAccess> of(int fd);

    uid_t owner() const { return mOwner; }
    gid_t group() const { return mGroup; }
    // The mode bits as chmod gives them: the list's mask stands for the group's bits; the set-id bits too.
    mode_t mode() const;
    bool hasList() const { return mMask >= 0 || !mNamed.isEmpty(); }

    // The rights (Right bits) `actor` has on the file, as the kernel decides them (root may read and write
    // anything).
    int rightsOf(const Actor& actor) const;

    // This access on a new file that `saver` made and gave the group `madeGroup`: the owner kept where the
    // saver is the owner or root that gives files away, else the file handed to the saver (handedTo); the
    // group kept where the new file has it already or the saver may give it; the list whole. Where the group
    // cannot be kept, the rights of everyone else are narrowed until no one may do more with the new file than
    // with this one, and a set-id bit that would name another group is dropped. `lost` receives what was not
    // kept but the owner (ownerNote tells of that), in words ("its group, group 3000, ...").
    FileAccess keptBy(const Actor& saver, gid_t madeGroup, QStringList* lost) const;
    // This access on a file `saver` owns in place of this one's owner, when it may not give the file to it:
    // the former owner keeps what it could do through a list entry naming it, and the saver what it could do
    // as the owner; the mask is widened only as far as the former owner needs, every entry under it keeping
    // what the old mask let it do, so that no one else gains anything. This access itself where the saver
    // keeps the owner.
    FileAccess handedTo(const Actor& saver) const;
    // The same access without its list, narrowed so that no one may do more than with it: for a file that
    // cannot take the list.
    FileAccess withoutList() const;

    // Gives the file open for writing at `fd` this owner and group (those the process may give), list and
    // mode, the set-id bits only when `setIds` (a write clears them again). 0, or the errno of the call
    // that failed; `failed` says which step that was.
    int applyTo(int fd, bool setIds, Failed* failed) const;

    // "0640", or "0640 with the access control list u::rw-,u:2003:r--,g::r--,m::r--,o::---".
    QString describe() const;
    // The words that tell of `to` given in place of `from`, when it differs from `whole` (`from` as the saver
    // could give it whole: handedTo); empty when it is the same.
    static QString narrowing(const FileAccess& from, const FileAccess& whole, const FileAccess& to);
    // The words that tell that `to`, given in place of `from`, has another owner, and what the former owner may
    // do with it now; empty when the owner is the same. `byRoot`: the saver is root that may not give it away.
    static QString ownerNote(const FileAccess& from, const FileAccess& to, bool byRoot);

    bool operator==(const FileAccess& other) const;
    bool operator!=(const FileAccess& other) const { return !(*this == other); }

private:
    struct Entry
    {
        bool isUser = false;
        quint32 id = 0;
        int rights = 0;
        bool operator==(const Entry& other) const
        {
            return isUser == other.isUser && id == other.id && rights == other.rights;
        }
    };

    uid_t mOwner = 0;
    gid_t mGroup = 0;
    mode_t mSpecial = 0; // the set-user-id, set-group-id and sticky bits
    int mUser = 0;       // the owner's rights
    int mGroupRights = 0;
    int mOther = 0;
    int mMask = -1; // none without a list
    QList<Entry> mNamed;
    // The list could not be read: who else may do what is not known.
    bool mUnknownList = false;
};

} // namespace vx
