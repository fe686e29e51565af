#include "export/OutputKey.h"

#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr QLatin1String kSignature("signature");
const char kFolder[] = "vellumix3d";
const char kKeyName[] = "output-key";
constexpr int kKeyBytes = crypto_generichash_KEYBYTES;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const char kTemporaryPrefix[] = "output-key.new-";

// The home folder as the desktop's libraries take it, in the bytes that name it: $HOME when it is an
// absolute path, else the one the password database gives this user (a service or a cron job may run
// without $HOME); empty when neither names one.
QByteArray homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home;
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : size_t(16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    const QByteArray folder = found && found->pw_dir ? QByteArray(found->pw_dir) : QByteArray();
    return folder.startsWith('/') ? folder : QByteArray();
}

// The folder the key's folder goes into, in the bytes that name it; empty when there is none.
QByteArray dataFolder()
{
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.startsWith('/'))
        return data;
    const QByteArray home = homeFolder();
    return home.isEmpty() ? QByteArray() : home + "/.local/share";
}

// The path as the file system reaches it: the part that exists with its links and ".." resolved, the
// rest as written.
QString resolvedPath(const QString& path)
{
    return KernelPath::physical(KernelPath::absolute(path));
}

bool isInside(const QString& path, const QString& folder)
{
    const QString inner = resolvedPath(path);
    QString outer = resolvedPath(folder);
    if (!outer.endsWith(QLatin1Char('/')))
        outer += QLatin1Char('/');
    return inner.startsWith(outer);
}

// Removes the temporary key files of programs killed while they made the key. Called with the folder's
// lock held, which every program holds while it makes one: none there is a living program's.
void removeLeftTemporaries(int folder)
{
    for (const QByteArray& name : FileTools::entriesAt(folder)) {
        struct stat info
        {
        };
        if (name.startsWith(kTemporaryPrefix) && ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlinkat(folder, name.constData(), 0);
    }
}

// Makes the key file under a temporary name, then gives it its name only while the name is free: a key
// another program made meanwhile wins, and no half-written key is ever under the name. Returns why no
// key could be made (empty when one is there now); `made` tells that this call's key got the name.
QString makeKey(int folder, bool* made)
{
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    // A random temporary name: two runs of one process may make the key at once.
    unsigned char tag[8];
    randombytes_buf(tag, sizeof tag);
    const QByteArray temporary = QByteArray(kTemporaryPrefix)
                                 + QByteArray(reinterpret_cast<const char*>(tag), int(sizeof tag)).toHex();
    const int file = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
    if (file < 0)
        return reasonOf(errno);
    int error = ::write(file, key, sizeof key) == ssize_t(sizeof key) && ::fsync(file) == 0 ? 0 : (errno ? errno : EIO);
    sodium_memzero(key, sizeof key);
    ::close(file);
    QString cause;
    if (error != 0) {
        cause = reasonOf(error);
    } else if (::renameat2(folder, temporary.constData(), folder, kKeyName, RENAME_NOREPLACE) == 0) {
        *made = true;
        ::fsync(folder);
        return cause;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot refuse to replace: a hard link fails on a taken name too.
        if (::linkat(folder, temporary.constData(), folder, kKeyName, 0) == 0)
            *made = true;
        else if (errno != EEXIST)
            cause = QStringLiteral("its file system can neither move a file onto a name only while the name is "
                                   "free nor make a hard link (%1)")
                        .arg(reasonOf(errno));
    } else if (errno != EEXIST) {
        cause = reasonOf(errno);
    }
    ::unlinkat(folder, temporary.constData(), 0);
    ::fsync(folder);
    return cause;
}

} // namespace

QString OutputKey::location()
{
    const QByteArray data = dataFolder();
    if (data.isEmpty())
        return QString();
    // Qt would put U+FFFD for bytes that are not UTF-8, naming a folder beside the one meant: such a
    // name is shown with those bytes escaped, and forThisUser refuses it.
    const QString folder = FileTools::isUtf8(data) ? QString::fromUtf8(data) : FileTools::escapedFileName(data);
    return KernelPath::tidy(folder) + QLatin1Char('/') + QLatin1String(kFolder) + QLatin1Char('/')
           + QLatin1String(kKeyName);
}

bool OutputKey::liesInside(const QString& folder)
{
    const QString path = location();
    return !path.isEmpty() && isInside(path, folder);
}

OutputKey OutputKey::fromBytes(const QByteArray& key)
{
    OutputKey result;
    if (key.size() == kKeyBytes)
        result.mKey = key;
    return result;
}

OutputKey OutputKey::forThisUser(const QString& outputFolder)
{
    static const bool initialised = sodium_init() >= 0;
    OutputKey result;
    const QString path = location();
    const QString folderPath = QFileInfo(path).path();
    const auto fail = [&](const QString& cause, const QString& mend) {
        result.mProblem = path.isEmpty() ? cause : QStringLiteral("%1: %2").arg(TerminalText::shownName(path), cause);
        result.mMend = mend;
        return result;
    };
    const QString newKey = QStringLiteral("remove it, and the next run makes a new key (what runs signed with this "
                                          "one no longer checks out then)");
    const QString elsewhere = QStringLiteral("set XDG_DATA_HOME to a folder of this user's outside the output folder");
    const QString ownerOnly =
        QStringLiteral("make it readable by its owner alone (chmod 600 %1)").arg(TerminalText::shellWord(path));
    if (path.isEmpty())
        return fail(QStringLiteral("there is no place for the key: neither XDG_DATA_HOME nor HOME is set, and the "
                                   "password database names no home folder for this user"),
                    QStringLiteral("set HOME or XDG_DATA_HOME"));
    if (!outputFolder.isEmpty() && isInside(path, outputFolder))
        return fail(QStringLiteral("it lies inside the output folder, which would carry it along wherever the folder "
                                   "is copied or shared"),
                    elsewhere);
    if (!FileTools::isUtf8(dataFolder()))
        return fail(QStringLiteral("the name of its folder is not valid UTF-8"),
                    QStringLiteral("set XDG_DATA_HOME to a folder of this user's whose name is valid UTF-8"));
    if (!initialised)
        return fail(QStringLiteral("the hash library could not be started"), QString());
    QDir().mkpath(QFileInfo(folderPath).path());
    if (::mkdir(QFile::encodeName(folderPath).constData(), 0700) != 0 && errno != EEXIST)
        return fail(reasonOf(errno), elsewhere);
    const int folder = ::open(QFile::encodeName(folderPath).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return fail(reasonOf(errno), elsewhere);
    struct stat info
    {
    };
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        const bool own = info.st_uid == ::geteuid();
        ::close(folder);
        return fail(QStringLiteral("its folder is not this user's alone"),
                    own ? QStringLiteral("make its folder writable by its owner alone (chmod go-w %1)")
                              .arg(TerminalText::shellWord(folderPath))
                        : elsewhere);
    }
    // The folder's lock orders the programs that make the key, and shows a temporary file of none of
    // them to be a killed one's. A file system without locks makes the key all the same.
    const bool locked = ::flock(folder, LOCK_EX | LOCK_NB) == 0;
    if (locked)
        removeLeftTemporaries(folder);
    int file = ::openat(folder, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    QString cause;
    if (file < 0 && errno == ENOENT) {
        if (!locked)
            ::flock(folder, LOCK_EX);
        cause = makeKey(folder, &result.mNew);
        file = ::openat(folder, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    const int error = errno;
    ::close(folder);
    if (file < 0 && !cause.isEmpty())
        return fail(cause, elsewhere);
    if (file < 0 && error == EACCES)
        return fail(reasonOf(error), ownerOnly);
    if (file < 0)
        return fail(error == ELOOP ? QStringLiteral("a symbolic link, not the key") : reasonOf(error), newKey);
    QByteArray key(kKeyBytes, '\0');
    const bool plain = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    const bool own = plain && info.st_uid == ::geteuid();
    const bool alone = own && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    const bool whole = alone && info.st_size == kKeyBytes && ::read(file, key.data(), size_t(kKeyBytes)) == kKeyBytes;
    ::close(file);
    if (!plain)
        return fail(QStringLiteral("not a plain file"), newKey);
    if (!own)
        return fail(QStringLiteral("a file of another user"), newKey);
    if (!alone)
        return fail(QStringLiteral("others may read or write it"), ownerOnly);
    if (!whole)
        return fail(QStringLiteral("not a key of %1 bytes").arg(kKeyBytes),
                    QStringLiteral("put the key back from a backup, or ") + newKey);
    result.mKey = key;
    return result;
}

QByteArray OutputKey::sign(const QByteArray& purpose, const QByteArray& bytes) const
{
    if (mKey.isEmpty())
        return {};
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(mKey.constData()), size_t(mKey.size()),
                            crypto_generichash_BYTES);
    // The purpose and its length first, so that no purpose and bytes read as another pair.
    const QByteArray head = QByteArray::number(purpose.size()) + ':' + purpose;
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash_final(&state, hash, sizeof hash);
    return QByteArray(reinterpret_cast<const char*>(hash), int(sizeof hash)).toHex();
}

bool OutputKey::checks(const QByteArray& purpose, const QByteArray& bytes, const QByteArray& signature) const
{
    const QByteArray expected = sign(purpose, bytes);
    return !expected.isEmpty() && signature.size() == expected.size()
           && sodium_memcmp(signature.constData(), expected.constData(), size_t(expected.size())) == 0;
}

QByteArray OutputKey::signedJson(const QByteArray& purpose, QJsonObject object, bool compact) const
{
    object.remove(kSignature);
    object.insert(kSignature, QString::fromLatin1(sign(purpose, QJsonDocument(object).toJson(QJsonDocument::Compact))));
    return QJsonDocument(object).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
}

bool OutputKey::checksJson(const QByteArray& purpose, QJsonObject object) const
{
    // Qt writes an object's members in key order and its numbers and texts one way, so the bytes signed
    // are made again from what was read.
    const QByteArray signature = object.take(kSignature).toString().toLatin1();
    return checks(purpose, QJsonDocument(object).toJson(QJsonDocument::Compact), signature);
}

} // namespace vx
