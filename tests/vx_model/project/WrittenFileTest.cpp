// A file the user names for a program to write is judged by what it is: its first bytes, and through
// links the files the run reads.
#include "TestSupport.h"

#include "model/project/WrittenFile.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GLogServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray encoded(const char* format)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The refusal's text, empty when the call passes.
template <typename Call>
QString refusal(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.toString();
    }
    return QString();
}

} // namespace

// Models of either encoding (a text one whose first line is a comment or blank), images of every kind the
// program reads (PSD and TGA, which Qt does not tell by content, among them), projects and the program's
// own log, whatever the name; anything else is nothing of the program's.
TEST(WrittenFile, KnowsAFileByItsFirstBytes)
{
    const struct
    {
        const char* what;
        QByteArray start;
        QString kind;
    } cases[] = {
        {"a binary model", fileBytes(vxtest::fixtureModel(QStringLiteral("blender_cube_png"))).left(4096),
         QStringLiteral("a model file")},
        {"a text model", "; FBX 7.4.0 project file\n", QStringLiteral("a model file")},
        {"a text model after a blank line and a comment", "\r\n; written by hand\n\nFBXHeaderExtension:  {\n",
         QStringLiteral("a model file")},
        {"a text model after comments", "; one\n; two\nObjects: {\n", QStringLiteral("a model file")},
        {"a PSD texture", fileBytes(vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/crate_rgb.psd"))),
         QStringLiteral("an image")},
        {"a TGA texture", fileBytes(vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_blue.tga"))),
         QStringLiteral("an image")},
        {"a PNG texture", encoded("PNG"), QStringLiteral("an image")},
        {"a JPEG texture", encoded("JPEG"), QStringLiteral("an image")},
        {"a BMP texture", encoded("BMP"), QStringLiteral("an image")},
        {"a project", "<?xml version=\"1.0\"?>\n<!-- a note -->\n<vellumix3d_project version=\"1.0\">",
         QStringLiteral("a project file")},
        {"the program's log", "WARN | 12.345 |        settings | a note\n", QStringLiteral("a log")},
        {"a log by its start line", GLogServer::startLine() + "WARN | 12.345 |        settings | a note\n",
         QStringLiteral("a log")},
        {"a start line of another time's shape", "LOG  | 18 Dec 2026 | the program\n", QString()},
        {"a note", "Objectives: none\nto do: all\n", QString()},
        {"nothing", QByteArray(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrittenFile::kindOf(c.start), c.kind) << c.what;
    for (const char* format : {"TIFF", "WEBP"}) {
        if (QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower())) {
            EXPECT_EQ(WrittenFile::kindOf(encoded(format)), QStringLiteral("an image")) << format;
        }
    }
}

// The log kept across runs and shared by the windows is appended to, and starts empty once past its
// limit; only a file that is the program's own log or empty is written, judged through links, and never
// one the run reads. A refusal leaves the output where it was, and the file as it was.
TEST(WrittenFile, TheLogIsAppendedToOnlyWhereItIsTheProgramsOwn)
{
    QTemporaryDir dir;
    GLogServer server;
    const QString path = dir.filePath(QStringLiteral("kept.log"));
    const auto lines = [](const QString& file) {
        return QString::fromUtf8(fileBytes(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const auto open = [&server](const QString& file, qint64 limit,
                                WrittenFile::EmptyFile empty = WrittenFile::EmptyFile::Taken) {
        bool made = false;
        const int fd = WrittenFile::openLog(QStringLiteral("--log"), file, {}, limit, empty, &made);
        ASSERT_TRUE(server.appendTo(fd, file, made ? GLogServer::StartLine::Written : GLogServer::StartLine::Append));
    };
    // Each run's start line goes in before its records: a run that logs nothing leaves a log, which the next
    // takes where an empty file would be refused.
    open(path, 1 << 20);
    open(path, 1 << 20, WrittenFile::EmptyFile::Refused);
    server.logMessage("f", WARN, QStringLiteral("second run"));
    ASSERT_EQ(lines(path).size(), 3);
    EXPECT_TRUE(lines(path).constFirst().startsWith(QStringLiteral("LOG  | ")));
    open(path, 10);
    server.logMessage("f", WARN, QStringLiteral("past the limit"));
    ASSERT_EQ(lines(path).size(), 2);
    EXPECT_TRUE(lines(path).constLast().endsWith(QStringLiteral("past the limit")));
    // The log reached through a link is the log.
    ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("link to the log"))));
    open(dir.filePath(QStringLiteral("link to the log")), 1 << 20);
    server.logMessage("f", WARN, QStringLiteral("through the link"));
    EXPECT_EQ(lines(path).size(), 4);

    const QString theirs = dir.filePath(QStringLiteral("someone's file"));
    put(theirs, "theirs\n");
    const QString model = dir.filePath(QStringLiteral("model"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), model));
    const QString empty = dir.filePath(QStringLiteral("empty.fbx"));
    put(empty, QByteArray());
    ASSERT_TRUE(QFile::link(theirs, dir.filePath(QStringLiteral("link.log"))));
    ASSERT_EQ(::link(QFile::encodeName(model).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("hard.log"))).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(empty).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("input.log"))).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.log"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("not there")), dir.filePath(QStringLiteral("dangling.log"))));
    put(dir.filePath(QStringLiteral("blank.log")), QByteArray());
    const struct
    {
        const char* name;
        QString cause;
        WrittenFile::EmptyFile emptyFile = WrittenFile::EmptyFile::Taken;
    } refused[] = {
        {"link.log", QStringLiteral("--log names a file that is there and is not a log of this program")},
        {"hard.log", QStringLiteral("--log names a model file, which it would write over")},
        {"input.log", QStringLiteral("--log names a file of the run, which it would write over")},
        {"fifo.log", QStringLiteral("--log names a pipe, a device or a socket, not a file")},
        {"dangling.log", QStringLiteral("--log names a link to a file that is not there")},
        {"missing/folder/log.txt", QStringLiteral("No such file or directory")},
        {"", QStringLiteral("--log names a folder, not a file")},
        // For a run that may read it later.
        {"blank.log", QStringLiteral("--log names an empty file that is no log of this program"),
         WrittenFile::EmptyFile::Refused},
    };
    for (const auto& c : refused) {
        const QString name = dir.filePath(QString::fromLatin1(c.name));
        const QString said = refusal(
            [&] { WrittenFile::openLog(QStringLiteral("--log"), name, {empty}, 1 << 20, c.emptyFile); });
        EXPECT_TRUE(said.contains(c.cause)) << c.name << ": " << said.toStdString();
        server.logMessage("f", WARN, QStringLiteral("still here"));
    }
    EXPECT_EQ(fileBytes(theirs), QByteArray("theirs\n"));
    EXPECT_EQ(fileBytes(model), fileBytes(vxtest::fixtureModel(QStringLiteral("blender_cube_png"))));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("not there"))));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("blank.log"))).size(), 0);
    EXPECT_EQ(lines(path).size(), 4 + 8);
}

// Regression: a log the run made was an empty file until its start line went in, and the window's log past its
// limit was emptied before its start line went in: a kill between left an empty file, which the next run whose
// model fails, and the window, refuse as no log. A log made has its name only once it holds its start line, and
// one past its limit is begun anew with it in place.
TEST(WrittenFile, ALogIsNeverAnEmptyFileOnDisk)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    EXPECT_EXIT(
        {
            FileTools::setWriteSeam([](FileTools::WriteStep at, const QString&) {
                if (at == FileTools::WriteStep::Created)
                    ::raise(SIGKILL);
            });
            bool made = false;
            WrittenFile::openLogUnwritten(QStringLiteral("--log"), path, {}, &made);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_FALSE(QFileInfo::exists(path));
    // The next run, its models not loaded, takes the name; what the killed one left beside it goes.
    bool started = false;
    int fd = WrittenFile::openLog(QStringLiteral("--log"), path, {}, 1 << 20, WrittenFile::EmptyFile::Refused,
                                  &started);
    ::close(fd);
    EXPECT_TRUE(started);
    EXPECT_TRUE(fileBytes(path).startsWith("LOG  | ")) << fileBytes(path).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("run.log")});

    put(path, GLogServer::startLine() + "WARN | 12.345 |        settings | a note\n");
    started = false;
    fd = WrittenFile::openLog(QStringLiteral("--log"), path, {}, 10, WrittenFile::EmptyFile::Refused, &started);
    ::close(fd);
    EXPECT_TRUE(started);
    const QByteArray begun = fileBytes(path);
    EXPECT_TRUE(begun.startsWith("LOG  | ") && begun.count('\n') == 1 && begun.endsWith('\n')) << begun.toStdString();
}

// An empty file holds nothing to lose, but may be a texture the run has not read yet. It takes the log when the
// run knows every file it reads, when the run made it, and, for a run that learns of files later, when it is
// the user's own (made for the log by mktemp, say); it is refused while a model named is not loaded, and when
// another user's. A refused file stays empty.
TEST(WrittenFile, AnEmptyFileTakesTheLogWhereNoTextureOfTheRunMayBeIt)
{
    QTemporaryDir dir;
    GLogServer server;
    const struct
    {
        const char* what;
        WrittenFile::EmptyFile empty;
        bool othersFile;
        bool made;
        const char* cause; // empty: taken
    } cases[] = {
        {"every file of the run known", WrittenFile::EmptyFile::Taken, false, false, ""},
        {"every file known, another user's", WrittenFile::EmptyFile::Taken, true, false, ""},
        {"a model named not loaded", WrittenFile::EmptyFile::Refused, false, false,
         "--log names an empty file that is no log of this program and may be a texture of a model the run has "
         "not loaded"},
        {"a model named not loaded, the file made by the run", WrittenFile::EmptyFile::Refused, false, true, ""},
        {"the user's own, files to come", WrittenFile::EmptyFile::TakenIfOwn, false, false, ""},
        {"another user's, files to come", WrittenFile::EmptyFile::TakenIfOwn, true, false,
         "--log names an empty file of another user's"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("empty %1.log").arg(++n));
        if (!c.made)
            put(path, QByteArray());
        if (c.othersFile && (::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)) {
            std::cout << "skipped, as only root may give a file to another user: " << c.what << '\n';
            continue;
        }
        int fd = -1;
        const QString said = refusal(
            [&] { fd = WrittenFile::openLog(QStringLiteral("--log"), path, {}, 1 << 20, c.empty); });
        EXPECT_TRUE(said.contains(QLatin1String(c.cause))) << said.toStdString();
        if (*c.cause) {
            EXPECT_EQ(QFileInfo(path).size(), 0);
            continue;
        }
        ASSERT_TRUE(server.appendTo(fd, path));
        EXPECT_EQ(WrittenFile::kindOf(fileBytes(path)), QStringLiteral("a log"));
    }
}

// A project replaces a project or an empty file, never another kind of file or one the run reads, whatever
// the name or link that leads there.
TEST(WrittenFile, AProjectReplacesOnlyAProject)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.vx3d"));
    put(project, "<?xml version=\"1.0\"?>\n<vellumix3d_project version=\"1.0\"/>\n");
    const QString texture = dir.filePath(QStringLiteral("crate.psd"));
    ASSERT_TRUE(
        QFile::copy(vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/crate_rgb.psd")), texture));
    ASSERT_TRUE(QFile::link(texture, dir.filePath(QStringLiteral("x.vx3d"))));
    ASSERT_TRUE(QFile::link(project, dir.filePath(QStringLiteral("link.vx3d"))));
    const auto said = [&](const char* name, const QStringList& read) {
        return refusal([&] {
            WrittenFile::check(QStringLiteral("--save-project"), dir.filePath(QString::fromLatin1(name)),
                               WrittenFile::Use::Project, read);
        });
    };
    EXPECT_EQ(said("link.vx3d", {}), QString());
    EXPECT_EQ(said("new.vx3d", {}), QString());
    EXPECT_TRUE(said("x.vx3d", {}).contains(QStringLiteral("is not a project file")))
        << said("x.vx3d", {}).toStdString();
    EXPECT_TRUE(said("x.vx3d", {texture}).contains(QStringLiteral("names an image of the run")));
    EXPECT_TRUE(said("link.vx3d", {project}).contains(QStringLiteral("names the project file of the run")));
    // The window's save says it of the file chosen.
    const QString window = refusal([&] {
        WrittenFile::check(QString(), dir.filePath(QStringLiteral("x.vx3d")), WrittenFile::Use::Project, {texture});
    });
    EXPECT_TRUE(window.contains(QStringLiteral("x.vx3d: the file chosen is an image of the project, which saving "
                                               "would write over")))
        << window.toStdString();
}
