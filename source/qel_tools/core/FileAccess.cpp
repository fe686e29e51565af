/*
 * Reads who may do what with an open file into one value, works out what of it a given user may
 * pass on to a replacement file, and puts the result on another descriptor. The usual path runs
 * from the stat data and access control list, through handing over to a new owner and narrowing
 * for a new group, to setting ownership, list and mode in that order. The list-less form is the
 * fallback where a list cannot be set. Two text builders compare the values before and after to
 * tell what was lost. Computing a value touches no file; only the last step changes one, and it
 * can stop halfway.
 */
#include "qel_tools/core/FileAccess.h"

#include <QByteArray>
#include <QCoreApplication>

#include <acl/libacl.h>
#include <cerrno>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vx {

namespace {

// The Right values equal the rwx bits of one octal mode digit, so 4 | 2 | 1 = 7 masks out a digit
// and also stands for no mask at all.
constexpr int kAllRights = FileAccess::Read | FileAccess::Write | FileAccess::Run;

struct AclFree
{
    void operator()(void* object) const { acl_free(object); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// An entry whose permissions cannot be read counts as granting nothing. acl_get_perm answers 1, 0
// or -1, so it is compared with 1: a plain truth test would take the error for a grant.
int rightsOfEntry(acl_entry_t entry)
{
    acl_permset_t permissions = nullptr;
    if (acl_get_permset(entry, &permissions) != 0)
        return 0;
    return (acl_get_perm(permissions, ACL_READ) == 1 ? FileAccess::Read : 0)
           | (acl_get_perm(permissions, ACL_WRITE) == 1 ? FileAccess::Write : 0)
           | (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? FileAccess::Run : 0);
}

// Takes a pointer to the list because acl_create_entry may move the list when it grows and then
// changes the caller's handle. `id` is null for the owner, group, others and mask entries, which
// carry no qualifier.
bool addEntry(acl_t* acl, acl_tag_t tag, const void* id, int rights)
{
    acl_entry_t entry = nullptr;
    acl_permset_t permissions = nullptr;
    if (acl_create_entry(acl, &entry) != 0 || acl_set_tag_type(entry, tag) != 0
        || (id && acl_set_qualifier(entry, id) != 0) || acl_get_permset(entry, &permissions) != 0
        || acl_clear_perms(permissions) != 0)
        return false;
    for (const auto& [right, perm] : {std::pair(FileAccess::Read, ACL_READ), std::pair(FileAccess::Write, ACL_WRITE),
                                      std::pair(FileAccess::Run, ACL_EXECUTE)}) {
        if ((rights & right) && acl_add_perm(permissions, perm) != 0)
            return false;
    }
    return acl_set_permset(entry, permissions) == 0;
}

QString userName(uid_t user)
{
    const QString number = QCoreApplication::translate("FileAccess", "user %1").arg(user);
    std::vector<char> buffer(16384);
    struct passwd entry
    {
    };
    // getpwuid_r returns 0 with a null result for a user it does not know, so both are checked.
    // The name found points into `buffer` and must be copied before that goes.
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return number;
    // Both values go in with one call, so a "%" sequence in the name is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(number, QString::fromLocal8Bit(found->pw_name));
}

QString groupName(gid_t group)
{
    const QString number = QCoreApplication::translate("FileAccess", "group %1").arg(group);
    std::vector<char> buffer(16384);
    struct group entry
    {
    };
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return number;
    return QStringLiteral("%1 (%2)").arg(number, QString::fromLocal8Bit(found->gr_name));
}

} // namespace

FileAccess::Actor FileAccess::Actor::current()
{
    Actor actor;
    actor.user = ::geteuid();
    // The effective group need not be among the supplementary ones, so it is added by itself. A
    // group listed twice does no harm, as the list is only searched.
    actor.groups.append(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(size_t(count), 0);
        // If this call fails it gives -1, the loop adds nothing and the actor has its effective
        // group alone.
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            actor.groups.append(groups[size_t(i)]);
    }
    return actor;
}

FileAccess::Actor FileAccess::Actor::known(uid_t user)
{
    Actor actor;
    actor.user = user;
    std::vector<char> buffer(16384);
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return actor;
    std::vector<gid_t> groups(64, 0);
    int count = int(groups.size());
    // When 64 places are too few, getgrouplist returns -1 and puts the number needed in `count`,
    // which sizes the second try. If that fails too, only the primary group is kept.
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0 && count > int(groups.size())) {
        groups.resize(size_t(count), 0);
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    actor.groups.append(found->pw_gid);
    for (int i = 0; i < count && i < int(groups.size()); ++i)
        actor.groups.append(groups[size_t(i)]);
    return actor;
}

std::optional<FileAccess> FileAccess::of(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    FileAccess access;
    access.mOwner = info.st_uid;
    access.mGroup = info.st_gid;
    access.mSpecial = info.st_mode & (S_ISUID | S_ISGID | S_ISVTX);
    // For mode 0640 these three lines give 6, 4 and 0. They stand as they are when no list can be
    // read; otherwise the entries read below take their place.
    access.mUser = int(info.st_mode >> 6) & kAllRights;
    access.mGroupRights = int(info.st_mode >> 3) & kAllRights;
    access.mOther = int(info.st_mode) & kAllRights;
    // Through the descriptor, or where it only holds the file (O_PATH, which the calls on attributes refuse)
    // through its own name in /proc: a path of the file's would be looked up again.
    Acl acl(acl_get_fd(fd));
    if (!acl && errno == EBADF) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        acl.reset(acl_get_file(self.constData(), ACL_TYPE_ACCESS));
    }
    if (!acl) {
        // A file system without lists has none to keep.
        access.mUnknownList = errno != ENOTSUP && errno != EOPNOTSUPP;
        return access;
    }
    // The entries must override the mode bits: with a mask present the mode's group digit is the
    // mask, not the owning group's rights. A file with only the three basic entries leaves mMask
    // at -1 and mNamed empty, so hasList() is false.
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl.get(), which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &tag) != 0)
            continue;
        const int rights = rightsOfEntry(entry);
        if (tag == ACL_USER_OBJ) {
            access.mUser = rights;
        } else if (tag == ACL_GROUP_OBJ) {
            access.mGroupRights = rights;
        } else if (tag == ACL_OTHER) {
            access.mOther = rights;
        } else if (tag == ACL_MASK) {
            access.mMask = rights;
        } else if (tag == ACL_USER || tag == ACL_GROUP) {
            // acl_get_qualifier allocates the id it returns, so it is read and then released here.
            void* id = acl_get_qualifier(entry);
            if (!id)
                continue;
            access.mNamed.append({tag == ACL_USER, quint32(*static_cast<const id_t*>(id)), rights});
            acl_free(id);
        }
    }
    return access;
}

mode_t FileAccess::mode() const
{
    // With a group entry of r-- and a mask of rw- the group digit is 6, not 4, which is also what
    // chmod would set as the mask.
    const int group = mMask >= 0 ? mMask : mGroupRights;
    return mSpecial | mode_t(mUser << 6) | mode_t(group << 3) | mode_t(mOther);
}

// The first class that matches decides: owner, then a named user, then the groups, then the
// others. A member of a matching group never falls through to the others' rights, even where its
// own are none. The mask limits named users and groups but neither the owner nor the others.
int FileAccess::rightsOf(const Actor& actor) const
{
    if (actor.user == 0) {
        // Root may run the file only if at least one entry grants running.
        int anyRun = mUser | mGroupRights | mOther;
        for (const Entry& entry : mNamed)
            anyRun |= entry.rights;
        return Read | Write | (anyRun & Run);
    }
    if (actor.user == mOwner)
        return mUser;
    const int mask = mMask >= 0 ? mMask : kAllRights;
    for (const Entry& entry : mNamed) {
        if (entry.isUser && entry.id == actor.user)
            return entry.rights & mask;
    }
    // Every group entry that names one of the actor's groups counts.
    bool matched = actor.isIn(mGroup);
    int rights = matched ? mGroupRights : 0;
    for (const Entry& entry : mNamed) {
        if (!entry.isUser && actor.isIn(gid_t(entry.id))) {
            matched = true;
            rights |= entry.rights;
        }
    }
    return matched ? rights & mask : mOther;
}

FileAccess FileAccess::withoutList() const
{
    if (!hasList())
        return *this;
    // Everyone but the owner gets the least that anyone but the owner had.
    const int mask = mMask >= 0 ? mMask : kAllRights;
    // A named user refused by its entry would be judged as group or others once the list is gone,
    // so both get the common minimum. With u:2003:---, g::r--, m::r-- and o::r-- the minimum is 0,
    // and an owner with rw- leaves 0600.
    int least = mOther & mGroupRights & mask;
    for (const Entry& entry : mNamed)
        least &= entry.rights & mask;
    FileAccess narrowed = *this;
    narrowed.mNamed.clear();
    narrowed.mMask = -1;
    narrowed.mGroupRights = least;
    narrowed.mOther = least;
    return narrowed;
}

FileAccess FileAccess::handedTo(const Actor& saver) const
{
    // givesAway counts for root alone; for another user its default of true means nothing.
    if ((saver.user == 0 && saver.givesAway) || saver.user == mOwner)
        return *this;
    // Example: a 0640 file of user 1000, saved by user 1001 from its group, becomes
    // u::r--,u:1000:rw-,g::r--,m::rw-,o::---, which shows as mode 0460.
    FileAccess handed = *this;
    handed.mOwner = saver.user;
    // Asked of this value, where the saver is not yet the owner, so it gets what it had before and
    // no more.
    handed.mUser = rightsOf(saver);
    // The bit would make the program run as the saver instead of the former owner.
    handed.mSpecial &= ~mode_t(S_ISUID);
    const int mask = mMask >= 0 ? mMask : kAllRights;
    // The old mask is applied to the group and named entries now, because the wider mask set below
    // would otherwise bring back rights it had held down.
    handed.mGroupRights = mGroupRights & mask;
    handed.mNamed.clear();
    for (const Entry& entry : mNamed) {
        // The saver's own entry is its owner's rights now.
        if (!entry.isUser || (entry.id != saver.user && entry.id != mOwner))
            handed.mNamed.append({entry.isUser, entry.id, entry.rights & mask});
    }
    // The loop above skipped an entry that already named the former owner, since a list may name a
    // user only once. The owner's rights were never masked, so the mask must cover mUser in full.
    handed.mNamed.append({true, quint32(mOwner), mUser});
    handed.mMask = (mMask >= 0 ? mMask : mGroupRights) | mUser;
    return handed;
}

FileAccess FileAccess::keptBy(const Actor& saver, gid_t madeGroup, QStringList* lost) const
{
    FileAccess kept = handedTo(saver);
    const bool givesAway = saver.user == 0 && saver.givesAway;
    // A file made in a set-group-id folder has the folder's group whoever made it.
    if (!givesAway && madeGroup != mGroup && !saver.isIn(mGroup)) {
        // QT_TRANSLATE_NOOP only marks the text for the translators and leaves it untranslated;
        // the translate call below looks it up.
        const char* why = saver.user == 0 ? QT_TRANSLATE_NOOP("FileAccess", "its group, %1, could not be kept: the "
                                                                            "system does not let root give the file "
                                                                            "to it here; it is of %2 now")
                                          : QT_TRANSLATE_NOOP("FileAccess", "its group, %1, could not be kept: you "
                                                                            "are not one of its members; it is of %2 "
                                                                            "now");
        lost->append(QCoreApplication::translate("FileAccess", why).arg(groupName(mGroup), groupName(madeGroup)));
        kept.mGroup = madeGroup;
        // The new group's members had the others' rights or a named group's; the old group's members who
        // fall among the others now had the group's.
        int least = mOther;
        // For 0664 saved by its owner outside the group, `least` is 4: the group goes from 6 to 4,
        // the others keep 4 and the result is 0644.
        for (const Entry& entry : mNamed) {
            if (!entry.isUser)
                least &= entry.rights;
        }
        kept.mGroupRights &= least;
        kept.mOther &= mGroupRights & (mMask >= 0 ? mMask : kAllRights);
        kept.mSpecial &= ~mode_t(S_ISGID);
    }
    // The system clears a set-group-id bit that a user outside the group sets.
    if (!givesAway && !saver.isIn(kept.mGroup))
        kept.mSpecial &= ~mode_t(S_ISGID);
    // Done last, since handedTo may have added an entry for the former owner, and that goes with
    // the rest of the list.
    if (mUnknownList) {
        // Who else the list let in or kept out is not known: only the owner keeps its rights.
        lost->append(QCoreApplication::translate("FileAccess", "its access control list could not be read"));
        kept.mUnknownList = false;
        kept.mNamed.clear();
        kept.mMask = -1;
        kept.mGroupRights = 0;
        kept.mOther = 0;
    }
    return kept;
}

QString FileAccess::narrowing(const FileAccess& from, const FileAccess& whole, const FileAccess& to)
{
    // Owner and group are evened out first, so a change of those alone is not called a narrowing;
    // ownerNote and keptBy tell of them.
    FileAccess same = to;
    same.mOwner = whole.mOwner;
    same.mGroup = whole.mGroup;
    if (same == whole)
        return QString();
    return QCoreApplication::translate("FileAccess", "its permissions were narrowed from %1 to %2, so that no one "
                                                     "may do more with it than before")
        .arg(from.describe(), to.describe());
}

QString FileAccess::ownerNote(const FileAccess& from, const FileAccess& to, bool byRoot)
{
    if (from.mOwner == to.mOwner)
        return QString();
    const QString former = userName(from.mOwner);
    // The former owner is judged with its groups from the user database, as it may now get its
    // rights through one of them. If it had rw- (6) and now has r-- (4), 6 & ~4 leaves 2: it can
    // no longer write.
    const int lostRights = from.mUser & ~to.rightsOf(Actor::known(from.mOwner));
    const char* now = QT_TRANSLATE_NOOP("FileAccess", "%1 may still do with it what it could, through an entry of its "
                                                      "access control list");
    if ((lostRights & Read) && (lostRights & Write))
        now = QT_TRANSLATE_NOOP("FileAccess", "%1 can no longer read or write it");
    else if (lostRights & Read)
        now = QT_TRANSLATE_NOOP("FileAccess", "%1 can no longer read it");
    else if (lostRights & Write)
        now = QT_TRANSLATE_NOOP("FileAccess", "%1 can no longer write it");
    else if (lostRights & Run)
        now = QT_TRANSLATE_NOOP("FileAccess", "%1 can no longer run it");
    const char* why = byRoot ? QT_TRANSLATE_NOOP("FileAccess", "the system does not let root give a file to another "
                                                               "user here")
                             : QT_TRANSLATE_NOOP("FileAccess", "only root may give a file to another user");
    // The former owner's name is put into the inner text first, and the three finished parts then
    // go in together.
    return QCoreApplication::translate("FileAccess", "its owner, %1, could not be kept: %2; it is yours now, and %3")
        .arg(former, QCoreApplication::translate("FileAccess", why),
             QCoreApplication::translate("FileAccess", now).arg(former));
}

// `failed` is set before each step, so an early return names the step it stopped in, with the
// earlier ones already done. The mode comes last because a chown can clear the set-id bits.
int FileAccess::applyTo(int fd, bool setIds, Failed* failed) const
{
    *failed = Failed::Ownership;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return errno;
    // Only the id that differs is passed, -1 leaving the other alone, so a file that already has
    // the right owner and group needs no chown.
    if ((info.st_uid != mOwner || info.st_gid != mGroup)
        && ::fchown(fd, info.st_uid != mOwner ? mOwner : uid_t(-1), info.st_gid != mGroup ? mGroup : gid_t(-1)) != 0)
        return errno;
    *failed = Failed::List;
    if (hasList()) {
        // The four added places are for the owner, group, others and mask entries.
        acl_t made = acl_init(int(mNamed.size()) + 4);
        // A mask is written even where mMask is -1, because a list with named entries is not valid
        // without one.
        bool built = made != nullptr && addEntry(&made, ACL_USER_OBJ, nullptr, mUser)
                     && addEntry(&made, ACL_GROUP_OBJ, nullptr, mGroupRights)
                     && addEntry(&made, ACL_OTHER, nullptr, mOther)
                     && addEntry(&made, ACL_MASK, nullptr, mMask >= 0 ? mMask : mGroupRights);
        for (const Entry& entry : mNamed) {
            const id_t id = entry.id;
            built = built && addEntry(&made, entry.isUser ? ACL_USER : ACL_GROUP, &id, entry.rights);
        }
        // Ownership is taken only now: each addEntry may have replaced the handle in `made`.
        const Acl acl(made);
        // A failure that left errno at 0 must not be returned as 0, which means success.
        if (!built || acl_set_fd(fd, acl.get()) != 0)
            return errno != 0 ? errno : EINVAL;
    } else if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP
               && errno != EOPNOTSUPP) {
        // The list a folder's default list gave the new file goes; the old file had none.
        return errno;
    }
    *failed = Failed::Mode;
    // On a file with a list, chmod's group digit sets the mask; mode() puts the mask there, so
    // this leaves the list as just written. Without `setIds`, 04755 is set as 0755, and the sticky
    // bit stays either way.
    const mode_t bits = setIds ? mode() : mode() & ~mode_t(S_ISUID | S_ISGID);
    if (::fchmod(fd, bits) != 0)
        return errno;
    *failed = Failed::Nothing;
    return 0;
}

QString FileAccess::describe() const
{
    // Four octal digits, padded with zeros: the special bits come first, as in 4755 or 0640.
    const QString bits = QStringLiteral("%1").arg(uint(mode()), 4, 8, QLatin1Char('0'));
    if (!hasList())
        return bits;
    // As setfacl takes the entries.
    const auto rights = [](int granted) {
        QString text(3, QLatin1Char('-'));
        if (granted & Read)
            text[0] = QLatin1Char('r');
        if (granted & Write)
            text[1] = QLatin1Char('w');
        if (granted & Run)
            text[2] = QLatin1Char('x');
        return text;
    };
    QStringList entries{QString(QStringLiteral("u::") + rights(mUser))};
    // mNamed holds users and groups mixed, so it is walked twice to put users before the owning
    // group and named groups after it.
    for (const Entry& entry : mNamed) {
        if (entry.isUser)
            entries.append(QStringLiteral("u:%1:%2").arg(QString::number(entry.id), rights(entry.rights)));
    }
    entries.append(QStringLiteral("g::") + rights(mGroupRights));
    for (const Entry& entry : mNamed) {
        if (!entry.isUser)
            entries.append(QStringLiteral("g:%1:%2").arg(QString::number(entry.id), rights(entry.rights)));
    }
    if (mMask >= 0)
        entries.append(QStringLiteral("m::") + rights(mMask));
    entries.append(QStringLiteral("o::") + rights(mOther));
    return QCoreApplication::translate("FileAccess", "%1 with the access control list %2")
        .arg(bits, entries.join(QLatin1Char(',')));
}

bool FileAccess::operator==(const FileAccess& other) const
{
    // The named entries are compared in order, so the same entries in another order count as a
    // different access.
    return mOwner == other.mOwner && mGroup == other.mGroup && mSpecial == other.mSpecial && mUser == other.mUser
           && mGroupRights == other.mGroupRights && mOther == other.mOther && mMask == other.mMask
           && mNamed == other.mNamed && mUnknownList == other.mUnknownList;
}

} // namespace vx
