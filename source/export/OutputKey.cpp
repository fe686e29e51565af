#include "export/OutputKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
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

// Makes the key file under a temporary name, then gives it its name only while the name is free: a key
// another program made meanwhile wins, and no half-written key is ever under the name.
void makeKey(int folder)
{
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    // A random temporary name: two runs of one process may make the key at once.
    unsigned char tag[8];
    randombytes_buf(tag, sizeof tag);
    const QByteArray temporary = QByteArray(kKeyName) + ".new-"
                                 + QByteArray(reinterpret_cast<const char*>(tag), int(sizeof tag)).toHex();
    const int file = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
    if (file < 0)
        return;
    const bool written = ::write(file, key, sizeof key) == ssize_t(sizeof key) && ::fsync(file) == 0;
    sodium_memzero(key, sizeof key);
    ::close(file);
    if (written && ::renameat2(folder, temporary.constData(), folder, kKeyName, RENAME_NOREPLACE) != 0
        && errno == EINVAL) {
        // A file system that cannot refuse to replace: a hard link fails on a taken name too.
        ::linkat(folder, temporary.constData(), folder, kKeyName, 0);
    }
    ::unlinkat(folder, temporary.constData(), 0);
    ::fsync(folder);
}

} // namespace

QString OutputKey::location()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QLatin1Char('/') + QLatin1String(kFolder) + QLatin1Char('/')
           + QLatin1String(kKeyName);
}

OutputKey OutputKey::fromBytes(const QByteArray& key)
{
    OutputKey result;
    if (key.size() == kKeyBytes)
        result.mKey = key;
    return result;
}

OutputKey OutputKey::forThisUser()
{
    static const bool initialised = sodium_init() >= 0;
    OutputKey result;
    const QString path = location();
    const QString folderPath = QFileInfo(path).path();
    const auto fail = [&](const QString& cause) {
        result.mProblem = QStringLiteral("%1: %2").arg(path, cause);
        return result;
    };
    if (!initialised)
        return fail(QStringLiteral("the hash library could not be started"));
    QDir().mkpath(QFileInfo(folderPath).path());
    if (::mkdir(QFile::encodeName(folderPath).constData(), 0700) != 0 && errno != EEXIST)
        return fail(reasonOf(errno));
    const int folder = ::open(QFile::encodeName(folderPath).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return fail(reasonOf(errno));
    struct stat info
    {
    };
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(folder);
        return fail(QStringLiteral("its folder is not this user's alone"));
    }
    int file = ::openat(folder, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0 && errno == ENOENT) {
        makeKey(folder);
        file = ::openat(folder, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    const int error = errno;
    ::close(folder);
    if (file < 0)
        return fail(reasonOf(error));
    QByteArray key(kKeyBytes, '\0');
    const bool plain = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    const bool own = plain && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    const bool whole = own && info.st_size == kKeyBytes && ::read(file, key.data(), size_t(kKeyBytes)) == kKeyBytes;
    ::close(file);
    if (!own)
        return fail(QStringLiteral("not a file of this user's that only this user may read"));
    if (!whole)
        return fail(QStringLiteral("not a key of %1 bytes").arg(kKeyBytes));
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
