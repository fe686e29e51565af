#include "model/project/WrittenFile.h"

#include "model/project/CustomTexture.h"
#include "model/project/DataModelReader.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Scene.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/Texture.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GLogServer.h"
#include "qel_tools/image/ImageLoader.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr QLatin1StringView kModel("a model file");
constexpr QLatin1StringView kImage("an image");
constexpr QLatin1StringView kProject("a project file");
constexpr QLatin1StringView kLog("a log");

// A binary FBX file, or a text one: comment lines (";") and blank lines, then one of the sections a
// text FBX file is made of, as "Name:".
bool beginsAsModel(const QByteArray& start)
{
    if (start.startsWith("Kaydara ") || start.startsWith("; FBX"))
        return true;
    QByteArrayView rest(start);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    for (;;) {
        rest = rest.trimmed();
        if (!rest.startsWith(';'))
            break;
        const qsizetype end = rest.indexOf('\n');
        if (end < 0)
            return false;
        rest = rest.sliced(end + 1);
    }
    static const char* const sections[] = {
        "FBXHeaderExtension", "FileId",      "CreationTime", "Creator",     "GlobalSettings", "Documents",
        "References",         "Definitions", "Objects",      "Connections", "Takes",          "Relations"};
    for (const char* section : sections) {
        const QByteArrayView name(section);
        if (!rest.startsWith(name))
            continue;
        const QByteArrayView after = rest.sliced(name.size()).trimmed();
        if (after.startsWith(':'))
            return true;
    }
    return false;
}

// The first bytes of the file open at fd; empty when it cannot be read.
std::optional<QByteArray> startOf(int fd)
{
    QByteArray start(WrittenFile::kStartBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < start.size()) {
        const ssize_t n = ::pread(fd, start.data() + got, size_t(start.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    start.truncate(got);
    return start;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The one decision, on what the kernel says of the file (`info`, through links) and its first bytes
// (none where it may not be read).
void judge(const QString& subject, const QString& path, const struct stat& info, const std::optional<QByteArray>& start,
           WrittenFile::Use use, const QStringList& readFiles,
           WrittenFile::EmptyFile empty = WrittenFile::EmptyFile::Taken)
{
    // Said by an option ("--log names ..."), or by the window's save of the file chosen.
    const QString names = subject.isEmpty() ? QStringLiteral("the file chosen is") : subject + QStringLiteral(" names");
    const QString it = subject.isEmpty() ? QStringLiteral("saving") : QStringLiteral("it");
    const auto refuse = [&path](const QString& reason) { throw FileError(reason, path, -1); };
    if (S_ISDIR(info.st_mode))
        refuse(QStringLiteral("%1 a folder, not a file").arg(names));
    if (!S_ISREG(info.st_mode))
        refuse(QStringLiteral("%1 a pipe, a device or a socket, not a file").arg(names));
    const QString kind = start ? WrittenFile::kindOf(*start) : QString();
    for (const QString& read : readFiles) {
        struct stat other
        {
        };
        if (::stat(QFile::encodeName(read).constData(), &other) != 0 || !sameFile(info, other))
            continue;
        const QString what = kind == kProject ? QStringLiteral("the project file")
                             : kind.isEmpty() ? QStringLiteral("a file")
                                              : kind;
        refuse(QStringLiteral("%1 %2 of the %3, which %4 would write over")
                   .arg(names, what, subject.isEmpty() ? QStringLiteral("project") : QStringLiteral("run"), it));
    }
    // An empty file holds nothing to lose; for the log, it may still be a texture the run has not met.
    if (info.st_size == 0) {
        if (use == WrittenFile::Use::Log && empty == WrittenFile::EmptyFile::Refused) {
            refuse(QStringLiteral("%1 an empty file that is no log of this program and may be a texture of a model "
                                  "the run has not loaded, which the log would write into; name a file that is not "
                                  "there, and the log is made there")
                       .arg(names));
        }
        if (use == WrittenFile::Use::Log && empty == WrittenFile::EmptyFile::TakenIfOwn && info.st_uid != ::geteuid()) {
            refuse(QStringLiteral("%1 an empty file of another user's, which may be a texture of a model the window "
                                  "opens and the log would write into; name a file of your own, or one that is not "
                                  "there, and the log is made there")
                       .arg(names));
        }
        return;
    }
    if (!start)
        refuse(QStringLiteral("%1 a file that cannot be read to tell what it holds, which %2 would write over")
                   .arg(names, it));
    const QString own = use == WrittenFile::Use::Project ? kProject : kLog;
    if (kind == own)
        return;
    if (use == WrittenFile::Use::Log && !kind.isEmpty())
        refuse(QStringLiteral("%1 %2, which it would write over; name another file").arg(names, kind));
    refuse(QStringLiteral("%1 a file that is there and is not %2, which %3 would write over; move it away or name "
                          "another file")
               .arg(names, use == WrittenFile::Use::Project ? kProject : QStringLiteral("a log of this program"), it));
}

[[noreturn]] void throwSystemError(const QString& path)
{
    throw FileError(QString::fromLocal8Bit(std::strerror(errno)), path, -1);
}

} // namespace

QString WrittenFile::kindOf(const QByteArray& start)
{
    if (start.isEmpty())
        return QString();
    if (GLogServer::beginsAsLog(start))
        return kLog;
    if (beginsAsModel(start))
        return kModel;
    if (DataModelReader::beginsAsProject(start))
        return kProject;
    // A loader of its own: the window's log is judged before its application object exists, and the
    // program's loader takes its list of formats from the plug-in folders that object adds.
    if (QtUniversalImageLoader::ImageLoader().recognizes(start))
        return kImage;
    return QString();
}

FileTools::FileIdentity WrittenFile::check(const QString& subject, const QString& path, Use use,
                                           const QStringList& readFiles)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    // A file not there is made by the write, whose failures name their cause.
    if (::stat(name.constData(), &info) != 0)
        return {};
    std::optional<QByteArray> start;
    // Only a regular file is opened to be read: opening a device may act, a pipe's bytes are another's. What
    // is judged is the file open, held until the write is done, should the name be given to another file
    // meanwhile.
    int fd = S_ISREG(info.st_mode) ? ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        start = startOf(fd);
    // A file that may not be read is held all the same (and refused below unless it is empty).
    if (!start) {
        if (fd >= 0)
            ::close(fd);
        fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0)
                ::close(fd);
            // Gone since the first look: made by the write, as a file not there is.
            if (errno == ENOENT)
                return {};
            throwSystemError(path);
        }
    }
    FileTools::FileIdentity judged = FileTools::identityOfOpen(fd);
    ::close(fd);
    judge(subject, path, info, start, use, readFiles);
    return judged;
}

int WrittenFile::openLog(const QString& subject, const QString& path, const QStringList& readFiles, qint64 sizeLimit,
                         EmptyFile empty, bool* started)
{
    bool made = false;
    const int fd = openLogUnwritten(subject, path, readFiles, &made);
    try {
        const bool begunAnew = confirmLog(subject, path, fd, readFiles, sizeLimit, made ? EmptyFile::Taken : empty);
        if (started)
            *started = made || begunAnew;
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

int WrittenFile::openLogUnwritten(const QString& subject, const QString& path, const QStringList& readFiles, bool* made)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    // A folder, a pipe or a device is refused without being opened.
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        judge(subject, path, info, std::nullopt, Use::Log, readFiles);
    // Opened to read as well: the file opened is the one judged. A file is made only where nothing stands
    // under the name: a link that leads nowhere is not followed to make a file wherever it points.
    constexpr int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    *made = false;
    int fd = ::open(name.constData(), flags);
    if (fd < 0 && errno == ENOENT) {
        // It has its name only once it holds the start line: a kill at any moment leaves no empty file.
        fd = FileTools::makeFileHolding(path, GLogServer::startLine(), 0600);
        if (fd < 0 && errno == EEXIST)
            throw FileError(QStringLiteral("%1 names a link to a file that is not there").arg(subject), path, -1);
        *made = fd >= 0;
    }
    if (fd < 0)
        throwSystemError(path);
    try {
        if (::fstat(fd, &info) != 0)
            throwSystemError(path);
        judge(subject, path, info, startOf(fd), Use::Log, readFiles);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

bool WrittenFile::confirmLog(const QString& subject, const QString& path, int fd, const QStringList& readFiles,
                             qint64 sizeLimit, EmptyFile empty)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        throwSystemError(path);
    judge(subject, path, info, startOf(fd), Use::Log, readFiles, empty);
    // Begun anew with the start line over its first bytes, never emptied: a kill meanwhile leaves a log.
    const bool started = info.st_size > sizeLimit;
    if (started && !GLogServer::startAnew(fd))
        throwSystemError(path);
    // Several windows of the program may write at once: appending keeps each record whole.
    if (::fcntl(fd, F_SETFL, O_APPEND) != 0)
        throwSystemError(path);
    return started;
}

void WrittenFile::removeMadeLog(const QString& path, int fd)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    const QByteArray name = QFile::encodeName(path);
    if (::fstat(fd, &open) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(open, named))
        ::unlink(name.constData());
}

QStringList WrittenFile::filesReadBy(const Project& project)
{
    QStringList files;
    for (const GraphicsModelFile* file : project.graphicsModelFiles(true)) {
        files.append(file->filename(false));
        const Scene* scene = file->scene();
        if (!scene)
            continue;
        for (const Texture* texture : scene->allTextures())
            files.append(texture->fileName(false));
        if (const auto* fbxScene = dynamic_cast<const SceneFbx*>(scene)) {
            for (const fbxscene::FileTexture* texture : fbxScene->texturesOfNoType())
                files.append(texture->fileName());
        }
    }
    const TextureFileList* mappings = project.textureFiles();
    for (int i = 0; i < mappings->count(); ++i)
        files.append(mappings->at(i)->mappedFileName());
    const CustomTextureList* custom = project.customTextures();
    for (int i = 0; i < custom->count(); ++i)
        files.append(custom->at(i)->fileName(false));
    files.removeAll(QString());
    files.removeDuplicates();
    return files;
}

} // namespace vx
