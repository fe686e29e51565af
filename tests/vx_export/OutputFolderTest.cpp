// The output folder as a stranger may have prepared it: links planted where the run writes, a forged
// record of earlier outputs, a second run at the same time; and a run repeated into its own output.
#include "ExportTestSupport.h"
#include "OtherProcess.h"

#include "export/Exporter.h"
#include "export/OutputFolder.h"
#include "export/OutputKey.h"
#include "export/OutputRecord.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/TerminalText.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

using namespace exporttest;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileTools::writeAll(path, bytes, FileTools::Binary);
}

// A record naming `files` as the outputs of a model that is not in the run.
QByteArray forgedRecord(const QStringList& files)
{
    QByteArray list;
    for (const QString& file : files)
        list += (list.isEmpty() ? "\"" : ", \"") + file.toUtf8() + "\"";
    return "{\"models\": {\"gone.fbx\": [" + list + "]}}";
}

// A run of the cube model into `output`: nothing to pack, so its texture is copied beside the saved
// model. The error text, empty when the run finished; its warnings in `warnings`.
QString runCube(const QString& output, QStringList* warnings = nullptr)
{
    return packedInto({vxtest::fixtureModel(QStringLiteral("blender_cube_png"))}, output, warnings);
}

// Links planted inside an existing output folder, pointing at a folder outside it, and a forged record:
// the run never writes, replaces or removes anything through them. A link where the run must write is
// refused with its name; a link the record names is a file the program did not write.
TEST(OutputFolder, PlantedLinksAndForgedRecordsNeverReachOutside)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& out, const QString& outside)> prepare;
        const char* refusal; // the error's text, nullptr when the run finishes
    } cases[] = {
        {"textures is a link",
         [](const QString& out, const QString& outside) { QFile::link(outside, out + QStringLiteral("/textures")); },
         "/textures: is a symbolic link where the packing run writes"},
        {"record names a file below a linked folder",
         [](const QString& out, const QString& outside) {
             QFile::link(outside, out + QStringLiteral("/sub"));
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), forgedRecord({QStringLiteral("sub/keep.txt")}));
         },
         nullptr},
        {"record names a link to an outside file in the textures folder",
         [](const QString& out, const QString& outside) {
             QDir(out).mkpath(QStringLiteral("textures"));
             QFile::link(outside + QStringLiteral("/keep.txt"),
                         out + QStringLiteral("/textures/u000-cube_basecolor.png"));
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   forgedRecord({QStringLiteral("textures/u000-cube_basecolor.png"),
                                 QStringLiteral("textures/../../outside/keep.txt")}));
         },
         nullptr},
        {"record file is a link",
         [](const QString& out, const QString& outside) {
             QFile::link(outside + QStringLiteral("/keep.txt"), out + QStringLiteral("/.vellumix3d-outputs.json"));
         },
         nullptr},
        {"model output is a link",
         [](const QString& out, const QString& outside) {
             QFile::link(outside + QStringLiteral("/keep.txt"), out + QStringLiteral("/blender_cube_png.fbx"));
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), "{\"models\": {\"blender_cube_png.fbx\": []}}");
         },
         "/blender_cube_png.fbx: Failed to save model file: a symbolic link of that name is in the way"},
        {"lock file is a link",
         [](const QString& out, const QString& outside) {
             QFile::link(outside + QStringLiteral("/keep.txt"), out + QStringLiteral("/.vellumix3d-lock"));
         },
         "/.vellumix3d-lock: is a symbolic link"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        write(outside + QStringLiteral("/keep.txt"), "keep");
        ASSERT_TRUE(QDir().mkpath(out));
        c.prepare(out, outside);
        const QHash<QString, QByteArray> before = vxtest::treeOf(outside);

        const QString error = runCube(out);
        if (c.refusal) {
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << c.name << ": " << error.toStdString();
        } else {
            EXPECT_EQ(error, QString()) << c.name;
            // The saved model and the texture it names are plain files inside the folder.
            EXPECT_TRUE(QFileInfo(out + QStringLiteral("/blender_cube_png.fbx")).isFile()) << c.name;
            Project project;
            const auto saved = loadModel(project, out + QStringLiteral("/blender_cube_png.fbx"));
            ASSERT_TRUE(saved) << c.name;
            const QFileInfo texture(saved->scene()->allTextures().first()->fileName(false));
            EXPECT_FALSE(texture.isSymLink()) << c.name << " " << texture.filePath().toStdString();
            EXPECT_EQ(QFileInfo(texture.absolutePath()).canonicalFilePath(),
                      QFileInfo(out + QStringLiteral("/textures")).canonicalFilePath())
                << c.name;
        }
        EXPECT_TRUE(vxtest::treeOf(outside) == before) << c.name;
        // No lock file is left behind (a planted link of its name stays).
        const QFileInfo lock(out + QStringLiteral("/.vellumix3d-lock"));
        EXPECT_TRUE(!lock.exists() || lock.isSymLink()) << c.name;
    }
}

// Regression: two runs into one folder at once lost one run's record, or failed without a reason. A
// run holds the folder's lock from its start; a second one is refused at once, writing nothing.
TEST(OutputFolder, SecondRunIntoAFolderInUseIsRefusedAtOnce)
{
    QTemporaryDir dir;
    QString error;
    {
        OutputFolder first(dir.path());
        const QHash<QString, QByteArray> before = vxtest::treeOf(dir.path());
        error = runCube(dir.path());
        EXPECT_TRUE(vxtest::treeOf(dir.path()) == before);
    }
    EXPECT_EQ(error, dir.path()
                         + QStringLiteral(": Another packing run is writing into this folder; wait until it "
                                          "has finished or choose another output folder"));
    // Once the first has let go, the next run goes ahead, and leaves no lock file behind.
    EXPECT_EQ(runCube(dir.path()), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(OutputFolder::lockFileName())));
}

// The size and hash a run keeps of a file it wrote, as JSON members.
QByteArray digestOf(const QByteArray& bytes)
{
    return "\"size\": " + QByteArray::number(bytes.size()) + ", \"blake2b\": \""
           + QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex() + "\"";
}

// A journal of a placement into `out` whose staging folder .vx-abcdefgh holds "backups" b0, b1, … of
// planted bytes; `moves` and `remove` are its JSON arrays, `commit` the staged record's members.
void plantJournal(const QString& out, const QByteArray& moves, const QByteArray& commit, const QByteArray& remove,
                  int backups)
{
    for (int b = 0; b < backups; ++b)
        write(out + QStringLiteral("/.vx-abcdefgh/b%1").arg(b), "planted");
    write(out + QStringLiteral("/.vellumix3d-journal"),
          "{\"staging\": \".vx-abcdefgh\", \"texturesFolder\": false, \"moves\": " + moves
              + ", \"commit\": {\"from\": \"r\", \"to\": \".vellumix3d-outputs.json\", \"backup\": \"\", " + commit
              + "}, \"remove\": " + remove + "}");
}

// Regression: what a run found in its output folder was trusted as its own. A planted journal put its
// "backups" over the user's files, removed them or the lock; `.vx-` names of the user's were taken for
// a killed run's leftovers; a planted record got the user's texture removed or model replaced. Every
// file of the user's stays as it was, a journal not followed is kept under another name, and a run
// holding the folder still keeps a second one out.
TEST(OutputFolder, PlantedFolderStatesCostTheUserNoFile)
{
    const QByteArray noDigest = "\"inode\": \"0\"";
    const QByteArray wrongDigest = "\"size\": 10, \"blake2b\": \"" + QByteArray(64, '0') + "\"";
    const struct
    {
        const char* name;
        std::function<void(const QString& out)> prepare;
        const char* refusal;  // the text the run fails with; nullptr when it finishes
        const char* warning;  // a text among its warnings; nullptr for none
        bool journalSetAside; // the planted journal is kept under another name
    } cases[] = {
        {"journal of the earlier form names user files",
         [&](const QString& out) {
             plantJournal(out,
                          "[{\"from\": \"t0\", \"to\": \"notes.txt\", \"backup\": \"b0\", " + noDigest
                              + "}, {\"from\": \"t1\", \"to\": \"textures/mine.png\", \"backup\": \"b1\", " + noDigest
                              + "}]",
                          noDigest, "[]", 2);
         },
         nullptr, nullptr, true},
        {"journal names user files that do not hold its staged files",
         [&](const QString& out) {
             plantJournal(out,
                          "[{\"from\": \"t0\", \"to\": \"mine.fbx\", \"backup\": \"b0\", " + wrongDigest
                              + "}, {\"from\": \"t1\", \"to\": \"textures/mine.png\", \"backup\": \"b1\", "
                              + wrongDigest + "}]",
                          wrongDigest, "[]", 2);
         },
         nullptr, nullptr, true},
        {"journal whose record is in place removes user files and the lock",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), "{}");
             struct stat record
             {
             };
             ASSERT_EQ(
                 ::stat(QFile::encodeName(out + QStringLiteral("/.vellumix3d-outputs.json")).constData(), &record), 0);
             plantJournal(out, "[]", "\"inode\": \"" + QByteArray::number(quint64(record.st_ino)) + "\"",
                          "[\"notes.txt\", \"mine.fbx\", \"textures/mine.png\", \".vellumix3d-lock\"]", 0);
         },
         nullptr, nullptr, true},
        {"journal whose record is in place names a user texture to remove",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), "{}");
             plantJournal(out, "[]", digestOf("{}"), "[{\"name\": \"textures/mine.png\", " + wrongDigest + "}]", 0);
         },
         nullptr, nullptr, true},
        {"journal moves planted files onto the lock and the record",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), "{}");
             plantJournal(out,
                          "[{\"from\": \"t0\", \"to\": \".vellumix3d-lock\", \"backup\": \"b0\", " + wrongDigest
                              + "}, {\"from\": \"t1\", \"to\": \".vellumix3d-outputs.json\", \"backup\": \"b1\", "
                              + wrongDigest + "}]",
                          wrongDigest, "[]", 2);
         },
         nullptr, nullptr, true},
        {"the user's own .vx- names",
         [](const QString& out) {
             write(out + QStringLiteral("/.vx-settings/colours.ini"), "mine");
             write(out + QStringLiteral("/.vx-previews/cube.png"), "mine");
             write(out + QStringLiteral("/.vx-abcdefgh/b0"), "mine");
             write(out + QStringLiteral("/.vx-12345678"), "mine");
             QDir().mkpath(out + QStringLiteral("/.vx-abcd1234"));
         },
         nullptr, nullptr, false},
        {"record of the earlier form claims a user texture for a model that is gone",
         [](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   forgedRecord({QStringLiteral("textures/mine.png")}));
         },
         nullptr, "/textures/mine.png was left in place", false},
        {"record claims a user texture with another hash",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   "{\"models\": {\"gone.fbx\": [\"textures/mine.png\"]}, \"files\": {\"textures/mine.png\": {"
                       + wrongDigest + "}}}");
         },
         nullptr, "/textures/mine.png was left in place", false},
        {"record claims a user model of the run's name with another hash",
         [&](const QString& out) {
             write(out + QStringLiteral("/blender_cube_png.fbx"), "my model");
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   "{\"models\": {\"blender_cube_png.fbx\": []}, \"files\": {\"blender_cube_png.fbx\": {" + wrongDigest
                       + "}}}");
         },
         "/blender_cube_png.fbx, and nothing shows it is the file a packing run wrote there", nullptr, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.path();
        write(out + QStringLiteral("/notes.txt"), "my notes");
        write(out + QStringLiteral("/mine.fbx"), "my model");
        write(out + QStringLiteral("/textures/mine.png"), "my picture");
        c.prepare(out);
        QHash<QString, QByteArray> user = vxtest::treeOf(out);
        const QByteArray journal = user.value(OutputFolder::journalFileName());
        user.removeIf([&journal](const QHash<QString, QByteArray>::iterator& it) {
            const QString& name = it.key();
            return name.startsWith(QLatin1String(".vellumix3d")) || name == QLatin1String(".vx-abcdefgh")
                   || (name.startsWith(QLatin1String(".vx-abcdefgh/")) && !journal.isEmpty());
        });

        {
            // The first run's start recovers what it finds; it still holds the folder after.
            OutputFolder first(out);
            EXPECT_TRUE(runCube(out).contains(QLatin1String("Another packing run is writing into this folder")))
                << c.name;
            const QString said = first.takeWarnings().join(QLatin1Char('\n'));
            EXPECT_EQ(said.contains(out + QStringLiteral("/.vellumix3d-journal was not followed: ")), c.journalSetAside)
                << c.name << ": " << said.toStdString();
        }
        QStringList warnings;
        const QString error = runCube(out, &warnings);
        if (c.refusal)
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << c.name << ": " << error.toStdString();
        else
            EXPECT_EQ(error, QString()) << c.name;
        if (c.warning) {
            EXPECT_TRUE(warnings.join(QLatin1Char('\n')).contains(QLatin1String(c.warning)))
                << c.name << ": " << warnings.join(QLatin1Char('\n')).toStdString();
        }

        const QHash<QString, QByteArray> after = vxtest::treeOf(out);
        for (auto it = user.cbegin(); it != user.cend(); ++it)
            EXPECT_EQ(after.value(it.key(), "<missing>"), it.value()) << c.name << ": " << it.key().toStdString();
        bool setAside = false;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            setAside = setAside
                       || (it.key().startsWith(OutputFolder::journalFileName() + QLatin1Char('-'))
                           && it.value() == journal);
        EXPECT_EQ(setAside, c.journalSetAside) << c.name << ": " << vxtest::namesOf(after);
        EXPECT_FALSE(after.contains(OutputFolder::journalFileName())) << c.name;
    }
}

// A folder written before runs kept hashes: its record names models and textures without them. The
// next run replaces the models it saves again, as that earlier version did, but leaves the textures,
// which nothing shows to be as a run wrote them, and names each in a warning; its own textures take
// other names.
// A record without sizes and hashes (an older version's, or one put there by hand) shows no file as the
// run's: the run replaces none of them and says which model is in its way.
TEST(OutputFolder, RecordWithoutHashesCostsNoFile)
{
    QTemporaryDir dir;
    ASSERT_EQ(runCube(dir.path()), QString());
    const QString recordPath = dir.filePath(OutputRecord::fileName());
    QFile recordFile(recordPath);
    ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
    QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
    recordFile.close();
    record.remove(QStringLiteral("files"));
    write(recordPath, QJsonDocument(record).toJson());
    const QHash<QString, QByteArray> earlier = vxtest::treeOf(dir.path());
    ASSERT_FALSE(QDir(dir.filePath(QStringLiteral("textures"))).entryList(QDir::Files).isEmpty());

    EXPECT_EQ(runCube(dir.path()),
              QStringLiteral("The output directory already holds %1, and nothing shows it is the file a packing run "
                             "wrote there; move it away or choose another output directory")
                  .arg(dir.filePath(QStringLiteral("blender_cube_png.fbx"))));
    EXPECT_EQ(vxtest::treeOf(dir.path()), earlier);

    // Once the user has moved the model away, the old textures stay beside the new ones, each named.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("blender_cube_png.fbx"))));
    QStringList warnings;
    ASSERT_EQ(runCube(dir.path(), &warnings), QString());
    const QHash<QString, QByteArray> after = vxtest::treeOf(dir.path());
    for (auto it = earlier.begin(); it != earlier.end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("textures/")))
            continue;
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(warnings.contains(dir.filePath(it.key())
                                      + QStringLiteral(" was left in place: nothing shows it is the file a packing "
                                                       "run wrote there")))
            << warnings.join(QLatin1Char('\n')).toStdString();
    }
    Project project;
    const auto saved = loadModel(project, dir.filePath(QStringLiteral("blender_cube_png.fbx")));
    ASSERT_TRUE(saved);
    const QString texture = saved->scene()->allTextures().first()->fileName(false);
    EXPECT_TRUE(QFileInfo(texture).isFile()) << texture.toStdString();
    EXPECT_FALSE(earlier.contains(QStringLiteral("textures/") + QFileInfo(texture).fileName()))
        << texture.toStdString();
}

// The staging folder of the last run a CapturedMark was made for, and its mark, as they were when the
// run wrote its first file there.
QString gMarkOutput;
QByteArray gMarkFolder;
QByteArray gMarkBytes;

void captureMark(const char*)
{
    if (!gMarkBytes.isEmpty())
        return;
    const QStringList folders = QDir(gMarkOutput).entryList({QStringLiteral(".vx-*")}, QDir::Dirs | QDir::Hidden);
    for (const QString& folder : folders) {
        QFile mark(gMarkOutput + QLatin1Char('/') + folder + QLatin1Char('/') + OutputFolder::stagingMarkName());
        if (mark.open(QIODevice::ReadOnly)) {
            gMarkFolder = folder.toLatin1();
            gMarkBytes = mark.readAll();
        }
    }
}

// A run of the cube into a folder of its own, its staging folder's name and mark kept: what the user
// may find copied or synced anywhere. `textures` are the names the run wrote in its textures folder.
struct CapturedMark
{
    QByteArray folder;
    QByteArray bytes;
    QStringList textures;
};

CapturedMark captureRunMark()
{
    QTemporaryDir dir;
    gMarkOutput = dir.path();
    gMarkBytes.clear();
    OutputFolder::setStepHook(&captureMark);
    const QString error = runCube(dir.path());
    OutputFolder::setStepHook(nullptr);
    EXPECT_EQ(error, QString());
    return {gMarkFolder, gMarkBytes, QDir(dir.filePath(QStringLiteral("textures"))).entryList(QDir::Files)};
}

// Regression: state in the folder that gave a file's true size and hash was taken as the program's,
// though the hash of an empty file or of a published texture is known to anyone. A planted record got
// the user's files removed or replaced, a planted journal rolled "backups" over them or removed them,
// and a copy of a run's mark in the user's own `.vx-` folder got it emptied. Only state this user's
// runs signed is acted on; every file of the user's stays byte for byte.
TEST(OutputFolder, StateNoRunOfThisUserWroteCostsNoFile)
{
    const CapturedMark mark = captureRunMark();
    ASSERT_FALSE(mark.bytes.isEmpty());
    ASSERT_FALSE(mark.textures.isEmpty());
    const QString runTexture = QStringLiteral("textures/") + mark.textures.first();
    const QByteArray picture = "my picture";
    const QByteArray model = "my model";
    const QByteArray staging = mark.folder;
    const auto recordOf = [](const QByteArray& models, const QByteArray& files) {
        return "{\"models\": {" + models + "}, \"files\": {" + files + "}}";
    };
    const auto journalWith = [&](const QString& out, const QByteArray& moves, const QByteArray& commit,
                                 const QByteArray& remove) {
        // The staging folder is one a run made, with its mark: only the journal is planted.
        write(out + QLatin1Char('/') + QString::fromLatin1(staging) + QLatin1Char('/')
                  + OutputFolder::stagingMarkName(),
              mark.bytes);
        write(out + QLatin1Char('/') + QString::fromLatin1(staging) + QStringLiteral("/b0"), "planted");
        write(out + QLatin1Char('/') + QString::fromLatin1(staging) + QStringLiteral("/b1"), "planted");
        write(out + QStringLiteral("/.vellumix3d-journal"),
              "{\"staging\": \"" + staging + "\", \"texturesFolder\": false, \"moves\": " + moves
                  + ", \"commit\": {\"from\": \"r\", \"to\": \".vellumix3d-outputs.json\", \"backup\": \"\", " + commit
                  + "}, \"remove\": " + remove + "}");
    };
    const struct
    {
        const char* name;
        std::function<void(const QString& out)> prepare;
        const char* refusal; // the text the run fails with; nullptr when it finishes
    } cases[] = {
        {"record claims a user texture with its true hash",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   recordOf("\"gone.fbx\": [\"textures/mine.png\"]",
                            "\"textures/mine.png\": {" + digestOf(picture) + "}"));
         },
         nullptr},
        {"record claims an empty file, whose hash anyone knows",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   recordOf("\"gone.fbx\": [\"textures/.gitkeep\"]", "\"textures/.gitkeep\": {" + digestOf("") + "}"));
         },
         nullptr},
        {"record claims the name of the run's texture",
         [&](const QString& out) {
             write(out + QLatin1Char('/') + runTexture, picture);
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   recordOf("\"blender_cube_png.fbx\": [\"" + runTexture.toUtf8() + "\"]",
                            "\"" + runTexture.toUtf8() + "\": {" + digestOf(picture) + "}"));
         },
         nullptr},
        {"record claims the user's model of the run's name",
         [&](const QString& out) {
             write(out + QStringLiteral("/blender_cube_png.fbx"), model);
             write(out + QStringLiteral("/.vellumix3d-outputs.json"),
                   recordOf("\"blender_cube_png.fbx\": []", "\"blender_cube_png.fbx\": {" + digestOf(model) + "}"));
         },
         "/blender_cube_png.fbx, and nothing shows it is the file a packing run wrote there"},
        {"journal rolls planted backups over user files",
         [&](const QString& out) {
             journalWith(out,
                         "[{\"from\": \"t0\", \"to\": \"textures/mine.png\", \"backup\": \"b0\", " + digestOf(picture)
                             + "}, {\"from\": \"t1\", \"to\": \"user.fbx\", \"backup\": \"b1\", " + digestOf(model)
                             + "}]",
                         digestOf("not the record"), "[]");
         },
         nullptr},
        {"journal whose commit matches the record in place removes user files",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vellumix3d-outputs.json"), "{}");
             journalWith(out, "[]", digestOf("{}"),
                         "[{\"name\": \"textures/mine.png\", " + digestOf(picture)
                             + "}, {\"name\": \"textures/.gitkeep\", " + digestOf("") + "}]");
         },
         nullptr},
        {"a run's mark copied into the user's own .vx- folder",
         [&](const QString& out) {
             write(out + QStringLiteral("/.vx-12345678/prefs.ini"), "mine");
             write(out + QStringLiteral("/.vx-12345678/") + OutputFolder::stagingMarkName(), mark.bytes);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.path();
        write(out + QStringLiteral("/user.fbx"), model);
        write(out + QStringLiteral("/textures/mine.png"), picture);
        write(out + QStringLiteral("/textures/.gitkeep"), "");
        c.prepare(out);
        QHash<QString, QByteArray> user = vxtest::treeOf(out);
        user.removeIf([&staging](const QHash<QString, QByteArray>::iterator& it) {
            return it.key().startsWith(QLatin1String(".vellumix3d"))
                   || it.key().startsWith(QString::fromLatin1(staging));
        });

        const QString error = runCube(out);
        if (c.refusal)
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << c.name << ": " << error.toStdString();
        else
            EXPECT_EQ(error, QString()) << c.name;
        const QHash<QString, QByteArray> after = vxtest::treeOf(out);
        for (auto it = user.cbegin(); it != user.cend(); ++it)
            EXPECT_EQ(after.value(it.key(), "<missing>"), it.value()) << c.name << ": " << it.key().toStdString();
    }
}

// A folder the user's own runs wrote goes on as before: its record and a killed run's journal and
// staging folder check out, and are acted on, while the key stays; with another key (another user, or
// the folder moved to another machine) the same state shows nothing as the program's.
TEST(OutputFolder, SignedStateIsTheKeyHoldersAlone)
{
    QTemporaryDir dir;
    ASSERT_EQ(runCube(dir.path()), QString());
    ASSERT_EQ(runCube(dir.path()), QString());
    const QHash<QString, QByteArray> ours = vxtest::treeOf(dir.path());

    QFile key(OutputKey::location());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = key.readAll();
    key.close();
    ASSERT_EQ(keyBytes.size(), 32);
    ASSERT_TRUE(QFile::remove(OutputKey::location()));
    const QString error = runCube(dir.path());
    // Restored before anything can fail, for the tests after.
    write(OutputKey::location(), keyBytes);
    QFile::setPermissions(OutputKey::location(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(error.contains(QLatin1String("nothing shows it is the file a packing run wrote there")))
        << error.toStdString();
    EXPECT_EQ(vxtest::treeOf(dir.path()), ours);
    EXPECT_EQ(runCube(dir.path()), QString());

    // A key others may read is no key: nothing is signed or checks out, and the run says why.
    QFile::setPermissions(OutputKey::location(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QStringList warnings;
    QTemporaryDir fresh;
    const QString unkeyed = runCube(fresh.path(), &warnings);
    QFile::setPermissions(OutputKey::location(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(unkeyed, QString());
    EXPECT_TRUE(warnings.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("No key signs the output folder's own files (") + OutputKey::location()))
        << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(OutputKey::forThisUser().problem(), QString());
}

// Regression: a model whose name leaves no room for a temporary file's ending failed with "File name
// too long". The run writes under short names of its own and moves the files into place.
TEST(OutputFolder, ModelWithALongNameIsSaved)
{
    QTemporaryDir models;
    const QString name = QString(248, QLatin1Char('m')) + QStringLiteral(".fbx");
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), models.filePath(name)));
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            models.filePath(QStringLiteral("textures/cube_basecolor.png"))));
    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith({models.filePath(name)}, out.path(), 1024);
    PackerJob job;
    job.run(project);
    EXPECT_TRUE(QFileInfo(out.filePath(name)).isFile());
}

// Every file below a folder with its bytes, the record and the lock left out.
QHash<QString, QByteArray> outputs(const QString& folder)
{
    QHash<QString, QByteArray> files = vxtest::treeOf(folder);
    files.remove(OutputRecord::fileName());
    return files;
}

// Regression: a run repeated into its own output renamed the atlases (000-Albedo.png became
// 002-Albedo.png). The same models give the same names, numbered from 000, whose files are replaced.
TEST(OutputFolder, RepeatedRunWritesTheSameNames)
{
    const QStringList models = {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))};
    for (const bool embed : {false, true}) {
        QTemporaryDir dir;
        QList<QHash<QString, QByteArray>> runs;
        for (int run = 0; run < 2; ++run) {
            const QSharedPointer<Project> project = projectWith(models, dir.path(), 1024);
            project->outputSettings()->setEmbedMedia(embed);
            // Another distance on the second run, so that its atlas differs from the first's.
            project->outputSettings()->setMeshDistance(run == 0 ? 2 : 6);
            PackerJob job;
            job.run(project);
            runs.append(outputs(dir.path()));
        }
        QStringList first = runs.first().keys();
        QStringList second = runs.last().keys();
        first.sort();
        second.sort();
        EXPECT_EQ(first, second) << embed;
        const QStringList atlases = first.filter(QStringLiteral("textures/000-"));
        ASSERT_FALSE(atlases.isEmpty()) << first.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(first.filter(QStringLiteral("textures/u000-")).isEmpty())
            << first.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(runs.first().value(atlases.first()), runs.last().value(atlases.first())) << embed;
    }
}

// Regression: an output folder named through a symbolic link was refused ("The texture file
// …/textures/000-Albedo.png would be written outside the output directory"), though the path lies in the
// folder the user named. The folder is taken as named, links above it included: the run writes into the
// real folder, and a run repeated there replaces its own outputs under the same names. A link inside the
// folder stays refused, and nothing is written through it.
TEST(OutputFolder, AFolderNamedThroughALinkIsWrittenIntoTheRealFolder)
{
    const QStringList models = {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))};
    const struct
    {
        const char* named;
        const char* real;
        bool texturesLinked; // "textures" in the real folder is a link to a folder outside
    } cases[] = {
        {"linked/out", "real/out", false}, // a link above a folder the run makes
        {"L", "real", false},              // the folder itself a link
        {"linked/a/b/out", "real/a/b/out", false},
        {"L", "real", true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("real"))) && QDir().mkpath(outside));
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("linked"))));
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("L"))));
        const QString real = dir.filePath(QString::fromLatin1(c.real));
        if (c.texturesLinked) {
            ASSERT_TRUE(QFile::link(outside, real + QStringLiteral("/textures")));
        }
        const QString named = dir.filePath(QString::fromLatin1(c.named));

        QList<QHash<QString, QByteArray>> runs;
        for (int run = 0; run < 2; ++run) {
            PackerJob job;
            QString error;
            try {
                job.run(projectWith(models, named, 1024));
            } catch (const Error& e) {
                error = e.toString();
            }
            if (c.texturesLinked) {
                EXPECT_EQ(error, named
                                     + QStringLiteral("/textures: is a symbolic link where the packing run writes; "
                                                      "a run never writes through a link it did not make: remove "
                                                      "it or choose another output folder"));
                break;
            }
            ASSERT_EQ(error, QString()) << c.named;
            runs.append(outputs(real));
        }
        EXPECT_TRUE(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << c.named;
        if (c.texturesLinked)
            continue;
        QStringList written = runs.first().keys();
        written.sort();
        QStringList again = runs.last().keys();
        again.sort();
        EXPECT_EQ(written, again) << c.named;
        EXPECT_TRUE(written.contains(QStringLiteral("blender_cube_png.fbx"))
                    && written.contains(QStringLiteral("blender_tiling_uv.fbx"))
                    && !written.filter(QStringLiteral("textures/000-")).isEmpty()
                    && !written.filter(QStringLiteral("textures/u000-")).isEmpty())
            << c.named << ": " << written.join(QLatin1Char(' ')).toStdString();
        // The saved model names an atlas of the real folder.
        Project project;
        const auto saved = loadModel(project, real + QStringLiteral("/blender_tiling_uv.fbx"));
        ASSERT_TRUE(saved) << c.named;
        const QFileInfo texture(saved->scene()->allTextures().first()->fileName(false));
        EXPECT_EQ(QFileInfo(texture.absolutePath()).canonicalFilePath(),
                  QFileInfo(real + QStringLiteral("/textures")).canonicalFilePath())
            << c.named << ": " << texture.filePath().toStdString();
    }
}

// Regression: a model the record named was called an earlier run's without a check, in a record no run
// signed and after the user had put a file of their own in place of a saved model: "… was left in place
// with …: an earlier packing run saved that model there, this run did not". The run's signed record then
// took the model in, so every later run said it again. Only a model whose entry checks out and whose file
// is still the one a run wrote is named so; any other entry is left out of the record the run signs, and
// its files stay as they are.
TEST(OutputFolder, OnlyAModelARunProvablySavedIsNamedAsAnEarlierRunsModel)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString tiling = vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"));
    const struct
    {
        const char* name;
        const char* model; // the file that is not named
        std::function<void(const QString& out)> prepare;
    } cases[] = {
        {"a record no run signed", "mine.fbx",
         [](const QString& out) {
             write(out + QStringLiteral("/mine.fbx"), "my model");
             write(out + QStringLiteral("/textures/photo.png"), "my photo");
             write(out + QLatin1Char('/') + OutputRecord::fileName(),
                   "{\"models\":{\"mine.fbx\":[\"textures/photo.png\"]},\"files\":{}}");
         }},
        {"a saved model replaced since", "blender_tiling_uv.fbx",
         [&](const QString& out) {
             PackerJob job;
             job.run(projectWith({cube, tiling}, out, 1024));
             write(out + QStringLiteral("/blender_tiling_uv.fbx"), "my model");
         }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        c.prepare(dir.path());
        QHash<QString, QByteArray> before = outputs(dir.path());
        before.remove(QStringLiteral("blender_cube_png.fbx"));
        for (int run = 0; run < 2; ++run) {
            QStringList warnings;
            ASSERT_EQ(runCube(dir.path(), &warnings), QString()) << c.name;
            EXPECT_TRUE(warnings.filter(QLatin1String(c.model)).isEmpty())
                << c.name << ": " << warnings.join(QLatin1Char('\n')).toStdString();
            QFile record(dir.filePath(OutputRecord::fileName()));
            ASSERT_TRUE(record.open(QIODevice::ReadOnly));
            EXPECT_EQ(
                QJsonDocument::fromJson(record.readAll()).object().value(QStringLiteral("models")).toObject().keys(),
                QStringList{QStringLiteral("blender_cube_png.fbx")})
                << c.name;
        }
        // The user's files, and the files the entry named, stay as they were.
        const QHash<QString, QByteArray> after = outputs(dir.path());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << c.name << ": " << it.key().toStdString();
    }
}

// The models of the run that a kill interrupts: the cube and the tiling model saved again with
// another atlas, and a model the earlier run did not have.
QSharedPointer<Project> interruptedRun(const QString& output, bool embedMedia)
{
    const QSharedPointer<Project> project = projectWith(
        {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
         vxtest::fixtureModel(QStringLiteral("blender_tiling_uv")),
         vxtest::fixturePath(QStringLiteral("ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx"))},
        output, 1024);
    project->outputSettings()->setMeshDistance(6);
    project->outputSettings()->setEmbedMedia(embedMedia);
    return project;
}

int gStepsLeft = 0;
QByteArray gKillBefore;

void endProcessAtStep(const char* step)
{
    if (--gStepsLeft == 0 || (!gKillBefore.isEmpty() && gKillBefore == step))
        ::_exit(86);
}

// Run in a child process by KilledPlacementLeavesTheEarlierOrTheNewOutput: the interrupted run into
// VX_KILL_FOLDER (embedding media when VX_KILL_EMBED is 1), ended like a SIGKILL (no clean-up of any
// kind) at step VX_KILL_STEP of its writes and placement, or at its first step of the name
// VX_KILL_BEFORE; it finishes when the run has fewer steps.
TEST(OutputFolder, DISABLED_RunKilledAtAStep)
{
    const QString folder = qEnvironmentVariable("VX_KILL_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    gStepsLeft = qEnvironmentVariableIntValue("VX_KILL_STEP");
    gKillBefore = qgetenv("VX_KILL_BEFORE");
    OutputFolder::setStepHook(&endProcessAtStep);
    PackerJob job;
    job.run(interruptedRun(folder, qEnvironmentVariableIntValue("VX_KILL_EMBED") == 1));
    OutputFolder::setStepHook(nullptr);
}

// The exit code of the child run into `folder` killed at `step` (0: not killed), or before its first
// step named `before`: 86 when it was killed, 0 when it finished.
int runKilledAt(const QString& folder, int step, bool embedMedia, const char* before = "")
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_KILL_FOLDER"), folder);
    environment.insert(QStringLiteral("VX_KILL_STEP"), QString::number(step));
    environment.insert(QStringLiteral("VX_KILL_BEFORE"), QString::fromLatin1(before));
    environment.insert(QStringLiteral("VX_KILL_EMBED"), QString::number(int(embedMedia)));
    // One user with the parent: its key signs and checks the folder's state.
    environment.insert(QStringLiteral("VX_TEST_HOME"), QDir::homePath());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=OutputFolder.DISABLED_RunKilledAtAStep")});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_TRUE(child.exitCode() == 86 || output.contains("[  PASSED  ] 1 test")) << output.constData();
    return child.exitCode();
}

// The snapshot of a run's output folder with the folder's own path, and the paths of the folders it was
// copied from, left out: saved models name their textures by path. The record's hashes of the files,
// which hold those paths, are told apart only by whether they match the files beside them, its
// signature by whether it checks out.
QHash<QString, QByteArray> outputIn(const QString& folder, const QStringList& copiedFrom)
{
    QHash<QString, QByteArray> files = vxtest::treeOf(folder);
    const auto record = files.find(OutputRecord::fileName());
    if (record != files.end()) {
        QJsonObject root = QJsonDocument::fromJson(*record).object();
        // The signature covers the hashes, which differ from folder to folder: only whether it checks out
        // is compared.
        const bool signedByUser = OutputKey::forThisUser().checksJson("record", root);
        root.insert(QStringLiteral("signature"),
                    signedByUser ? QStringLiteral("<checks out>") : QStringLiteral("<does not>"));
        QJsonObject digests = root.value(QStringLiteral("files")).toObject();
        for (auto it = digests.begin(); it != digests.end(); ++it) {
            const QByteArray bytes = files.value(it.key());
            const bool matches = it.value().toObject().value(QStringLiteral("blake2b")).toString().toLatin1()
                                     == QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex()
                                 && it.value().toObject().value(QStringLiteral("size")).toInteger() == bytes.size();
            it.value() = matches ? QStringLiteral("<matches>") : QStringLiteral("<differs>");
        }
        root.insert(QStringLiteral("files"), digests);
        *record = QJsonDocument(root).toJson();
    }
    for (QByteArray& bytes : files) {
        bytes.replace(QFile::encodeName(folder), "<out>");
        for (const QString& from : copiedFrom)
            bytes.replace(QFile::encodeName(from), "<out>");
    }
    return files;
}

void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
    }
}

// Regression: a run killed while it moved its outputs into place left the new atlas with the old
// models, half the models new, and the earlier files in a hidden folder no later run touched. Killed
// at every file it stages and every step of its placement, then followed by the next run's start, the
// folder holds exactly the earlier outputs or exactly the new ones.
TEST(OutputFolder, KilledPlacementLeavesTheEarlierOrTheNewOutput)
{
    QTemporaryDir earlierRun;
    {
        const QSharedPointer<Project> project = projectWith({vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                                             vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))},
                                                            earlierRun.path(), 1024);
        PackerJob job;
        job.run(project);
    }
    QTemporaryDir emptyFolder;

    // Models that embed their media are saved between the moves of the textures and their own; a run
    // into an empty folder makes the textures folder.
    const struct
    {
        bool embed;
        const QTemporaryDir& earlierRun; // the folder as the earlier run left it
    } cases[] = {{false, earlierRun}, {true, earlierRun}, {false, emptyFolder}};
    for (const auto& c : cases) {
        const bool embed = c.embed;
        const QHash<QString, QByteArray> earlier = outputIn(c.earlierRun.path(), {c.earlierRun.path()});
        QTemporaryDir finishedRun;
        copyFolder(c.earlierRun.path(), finishedRun.path());
        ASSERT_EQ(runKilledAt(finishedRun.path(), 0, embed), 0);
        const QHash<QString, QByteArray> finished = outputIn(finishedRun.path(), {c.earlierRun.path()});
        ASSERT_FALSE(finished == earlier);

        int step = 1;
        int newOutputs = 0;
        for (;; ++step) {
            ASSERT_LT(step, 500);
            QTemporaryDir dir;
            copyFolder(c.earlierRun.path(), dir.path());
            if (runKilledAt(dir.path(), step, embed) != 86)
                break;
            // The folder as a backup, a sync or a move to another disk gives it back: every file new.
            QTemporaryDir copied;
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"),
                                        {QStringLiteral("-a"), dir.path() + QStringLiteral("/."), copied.path()}),
                      0);
            {
                // The start of the next run.
                OutputFolder next(dir.path());
                OutputFolder nextInCopy(copied.path());
            }
            const QHash<QString, QByteArray> after = outputIn(dir.path(), {c.earlierRun.path()});
            EXPECT_TRUE(after == earlier || after == finished)
                << embed << " " << c.earlierRun.path().toStdString() << " killed at step " << step << ": "
                << vxtest::namesOf(after);
            const QHash<QString, QByteArray> afterInCopy = outputIn(copied.path(), {dir.path(), c.earlierRun.path()});
            EXPECT_TRUE(afterInCopy == after)
                << embed << " " << c.earlierRun.path().toStdString() << " copied after a kill at step " << step << ": "
                << vxtest::namesOf(afterInCopy);
            if (after == finished && newOutputs == 0) {
                // The first kill after the commit: a clean run over the copy ends as one over the original.
                PackerJob job;
                EXPECT_NO_THROW(job.run(interruptedRun(copied.path(), embed))) << step;
                EXPECT_TRUE(outputIn(copied.path(), {dir.path(), c.earlierRun.path()}) == finished) << step;
            }
            newOutputs += after == finished ? 1 : 0;
            if (step == 3) {
                // The next run goes ahead over what the interrupted one left.
                PackerJob job;
                EXPECT_NO_THROW(job.run(interruptedRun(dir.path(), embed))) << step;
                EXPECT_TRUE(outputIn(dir.path(), {c.earlierRun.path()}) == finished);
            }
        }
        // Every rename of the placement was a step, and a kill after the commit keeps the new output.
        EXPECT_GE(step, 10) << embed << c.earlierRun.path().toStdString();
        EXPECT_GE(newOutputs, 1) << embed << c.earlierRun.path().toStdString();
    }
}

// Regression: a run whose record of outputs could not be written left its outputs in place and
// finished with a warning; the next run then refused them as files no packing run wrote. The record
// is part of what a run commits: without it the run fails and the folder stays as it was.
TEST(OutputFolder, RunWhoseRecordCannotBeWrittenFailsAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(OutputRecord::fileName() + QStringLiteral("/in-the-way")));
    const QHash<QString, QByteArray> before = vxtest::treeOf(dir.path());
    const QString error = runCube(dir.path());
    EXPECT_TRUE(error.startsWith(dir.filePath(OutputRecord::fileName()) + QStringLiteral(": "))) << error.toStdString();
    EXPECT_TRUE(vxtest::treeOf(dir.path()) == before) << vxtest::namesOf(vxtest::treeOf(dir.path()));
}

// Regression: the files of a run were written into its staging folder by path, so a link swapped in
// for that folder while the run wrote took them elsewhere. Every write goes through the descriptor
// of the folder the run made: nothing lands where the link points.
TEST(OutputFolder, StagingFolderSwappedForALinkReceivesNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(outside));
    std::atomic<bool> done{false};
    std::atomic<int> swapped{0};
    std::thread swapper([&] {
        const QByteArray folder = QFile::encodeName(out);
        while (!done) {
            const QStringList staging = QDir(out).entryList({QStringLiteral(".vx-*")},
                                                            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
            for (const QString& name : staging) {
                const QByteArray path = folder + '/' + QFile::encodeName(name);
                const QByteArray aside = QFile::encodeName(dir.filePath(QStringLiteral("aside-") + name));
                if (::rename(path.constData(), aside.constData()) == 0
                    && ::symlink(QFile::encodeName(outside).constData(), path.constData()) == 0)
                    ++swapped;
            }
        }
    });
    PackerJob job;
    try {
        job.run(interruptedRun(out, false));
    } catch (const Error&) {
        // Whether the run finishes is not the point here.
    }
    done = true;
    swapper.join();
    EXPECT_GE(swapped.load(), 1);
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Regression: a texture copied unchanged got the default permissions (0644) whatever its source
// had. A copy is never more readable than its source.
TEST(OutputFolder, CopyIsNeverMoreReadableThanItsSource)
{
    // A tiling model: its texture cannot be packed and is copied as it is.
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("tiling.fbx"));
    const QString texture = models.filePath(QStringLiteral("textures/tile_brick.png"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_tiling_uv")), model));
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_tiling_uv/textures/tile_brick.png")), texture));
    ASSERT_EQ(::chmod(QFile::encodeName(texture).constData(), 0600), 0);
    QTemporaryDir out;
    PackerJob job;
    job.run(projectWith({model}, out.path(), 1024));
    const QStringList copies = QDir(out.filePath(QStringLiteral("textures"))).entryList(QDir::Files);
    ASSERT_EQ(copies, QStringList{QStringLiteral("u000-Albedo.png")});
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(out.filePath(QStringLiteral("textures/") + copies.first())).constData(), &info),
              0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The key's bytes, taken away for a test and put back at its end.
class KeyAway
{
public:
    KeyAway()
    {
        QFile key(OutputKey::location());
        EXPECT_TRUE(key.open(QIODevice::ReadOnly));
        mBytes = key.readAll();
        key.close();
        EXPECT_EQ(mBytes.size(), 32);
        EXPECT_TRUE(QFile::remove(OutputKey::location()));
    }
    ~KeyAway()
    {
        write(OutputKey::location(), mBytes);
        QFile::setPermissions(OutputKey::location(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    KeyAway(const KeyAway&) = delete;
    KeyAway& operator=(const KeyAway&) = delete;

private:
    QByteArray mBytes;
};

// Regression: a key others may read (as a restore with umask 022 leaves it), or one whose folder cannot
// be made, was named only by runs that went ahead: a run refused over its saved model said only to move
// the model away, and a user who did so left every earlier atlas beside the new ones, where mending the
// key was the whole fix. The refusal names the key, its fault and how to mend it; mended, the same run
// goes ahead and replaces its earlier outputs.
TEST(OutputFolder, KeyThatDoesNotCheckOutIsNamedWithTheRefusal)
{
    QTemporaryDir dir;
    ASSERT_EQ(runCube(dir.path()), QString());
    const QHash<QString, QByteArray> earlier = vxtest::treeOf(dir.path());
    const QString model = dir.filePath(QStringLiteral("blender_cube_png.fbx"));
    const QString key = OutputKey::location();
    QTemporaryDir elsewhere;
    const QString notAFolder = elsewhere.filePath(QStringLiteral("file"));
    write(notAFolder, "a file");
    const struct
    {
        const char* name;
        const char* dataHome; // XDG_DATA_HOME below the temporary folder while the key is broken, or none
        QFileDevice::Permissions permissions;
        QString fault;
        QString mend;
    } cases[] = {
        {"readable by others", nullptr,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
         key + QStringLiteral(": others may read or write it"),
         QStringLiteral("make it readable by its owner alone (chmod 600 %1)").arg(TerminalText::shellWord(key))},
        {"its folder cannot be made", "/file/data", QFileDevice::ReadOwner | QFileDevice::WriteOwner,
         notAFolder + QStringLiteral("/data/vellumix3d/output-key: Not a directory"),
         QStringLiteral("set XDG_DATA_HOME to a folder of this user's outside the output folder")},
    };
    for (const auto& c : cases) {
        QString error;
        {
            const QByteArray dataHome = c.dataHome ? QFile::encodeName(elsewhere.path()) + c.dataHome : QByteArray();
            const EnvironmentValue data("XDG_DATA_HOME",
                                        c.dataHome ? dataHome.constData() : qgetenv("XDG_DATA_HOME").constData());
            QFile::setPermissions(key, c.permissions);
            error = runCube(dir.path());
            QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        EXPECT_EQ(error, QStringLiteral("The output directory already holds %1, and nothing shows it is the file a "
                                        "packing run wrote there: no key checks the folder's record (%2). To mend the "
                                        "key, %3, then run again; or move it away or choose another output directory")
                             .arg(model, c.fault, c.mend))
            << c.name;
        EXPECT_EQ(vxtest::treeOf(dir.path()), earlier) << c.name;
        // Mended, the run goes ahead and replaces what it wrote before: no earlier atlas stays beside.
        EXPECT_EQ(runCube(dir.path()), QString()) << c.name;
        EXPECT_EQ(vxtest::namesOf(vxtest::treeOf(dir.path())), vxtest::namesOf(earlier)) << c.name;
    }
}

// An earlier run into `folder`, then the interrupted run killed just before its commit: the moves made,
// the earlier files in its staging folder (its one name in `staging`, the first of them as "b0").
void killBeforeCommit(const QString& folder, QStringList* staging)
{
    {
        PackerJob job;
        job.run(projectWith({vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                             vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))},
                            folder, 1024));
    }
    ASSERT_EQ(runKilledAt(folder, 0, false, "commit"), 86);
    *staging = QDir(folder).entryList({QStringLiteral(".vx-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(staging->size(), 1);
    ASSERT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + staging->first() + QStringLiteral("/b0")));
}

// Regression: a run killed just before its commit, then the key lost. The next run set the journal
// aside and left the staging folder, which alone held the earlier outputs, but was then refused over
// the saved models and said nothing of either. Both are named with the refusal, and the new key too.
TEST(OutputFolder, WhatOpeningTheFolderDidIsToldWithTheRefusal)
{
    QTemporaryDir dir;
    QStringList staging;
    ASSERT_NO_FATAL_FAILURE(killBeforeCommit(dir.path(), &staging));

    QString error;
    {
        const KeyAway lost;
        PackerJob job;
        try {
            job.run(interruptedRun(dir.path(), false));
        } catch (const Error& e) {
            error = e.toString();
        }
    }
    const QStringList lines = error.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << error.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("The output directory already holds "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral(": the key %1 was made by this run").arg(OutputKey::location())))
        << error.toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("warning: %1 was not followed: nothing shows that a packing run of this user wrote it; it is "
                       "kept as %2; the staging folder it names, %3, is left as it is: it may hold the earlier outputs "
                       "that the interrupted run had moved aside")
            .arg(dir.filePath(OutputFolder::journalFileName()),
                 dir.filePath(OutputFolder::journalFileName() + QStringLiteral("-set-aside")),
                 dir.filePath(staging.first()))))
        << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(staging.first() + QStringLiteral("/b0"))));
}

// Regression: a journal set aside was named by the run that set it aside and never again, while it and
// the staging folder it names (which may hold the only copies of the earlier outputs) stayed through
// every later run; and where that folder's mark checked out, the run that said it was left as it is
// removed it. The folder stays, and every run into the folder names both while both are there.
TEST(OutputFolder, AJournalSetAsideAndItsStagingFolderAreNamedByEveryRun)
{
    QTemporaryDir dir;
    QStringList staging;
    ASSERT_NO_FATAL_FAILURE(killBeforeCommit(dir.path(), &staging));
    const QString backup = dir.filePath(staging.first() + QStringLiteral("/b0"));
    // A journal whose signature no longer checks out is not followed but set aside.
    QFile journal(dir.filePath(OutputFolder::journalFileName()));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    QByteArray bytes = journal.readAll();
    journal.close();
    ASSERT_TRUE(bytes.contains("\"signature\":\""));
    bytes.replace("\"signature\":\"", "\"signature\":\"00");
    write(journal.fileName(), bytes);

    const QString aside = dir.filePath(OutputFolder::journalFileName() + QStringLiteral("-set-aside"));
    const QString stillThere =
        QStringLiteral("%1, a journal an interrupted run left and an earlier run set aside, and the staging folder it "
                       "names, %2, are still in the output folder: the staging folder may hold the only copies of the "
                       "earlier outputs that the interrupted run had moved aside; look at them, then remove both")
            .arg(aside, dir.filePath(staging.first()));
    // What a run said: its error, or its warnings when it finished.
    const auto told = [&dir] {
        PackerJob job;
        try {
            job.run(interruptedRun(dir.path(), false));
        } catch (const Error& e) {
            return e.toString();
        }
        return job.warnings().join(QLatin1Char('\n'));
    };
    const QString first = told();
    EXPECT_TRUE(first.contains(QStringLiteral("it is kept as %1; the staging folder it names").arg(aside)))
        << first.toStdString();
    EXPECT_FALSE(first.contains(stillThere)) << first.toStdString();
    for (int run = 2; run <= 3; ++run) {
        EXPECT_TRUE(QFileInfo::exists(backup)) << run;
        EXPECT_TRUE(QFileInfo::exists(aside)) << run;
        const QString text = told();
        EXPECT_TRUE(text.contains(stillThere)) << run << ": " << text.toStdString();
    }
    // Looked at and removed, neither is named again.
    ASSERT_TRUE(QDir(dir.filePath(staging.first())).removeRecursively());
    const QString last = told();
    EXPECT_FALSE(last.contains(QStringLiteral("a journal an interrupted run left"))) << last.toStdString();
}

// Regression: the saved-model refusal named only the first model in the way; the user met the next one
// on the next try. Every one is named at once.
TEST(OutputFolder, EverySavedModelInTheWayIsNamed)
{
    QTemporaryDir dir;
    const QStringList models = {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
                                vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"))};
    {
        PackerJob job;
        job.run(projectWith(models, dir.path(), 1024));
    }
    for (const QString& name : {QStringLiteral("blender_cube_png.fbx"), QStringLiteral("blender_tiling_uv.fbx")}) {
        QFile model(dir.filePath(name));
        ASSERT_TRUE(model.open(QIODevice::Append));
        model.write("edited");
    }
    PackerJob job;
    QString error;
    try {
        job.run(projectWith(models, dir.path(), 1024));
    } catch (const Error& e) {
        error = e.toString();
    }
    EXPECT_EQ(error, QStringLiteral("The output directory already holds %1 and %2, which have changed since a packing "
                                    "run wrote them; move them away or choose another output directory")
                         .arg(dir.filePath(QStringLiteral("blender_cube_png.fbx")),
                              dir.filePath(QStringLiteral("blender_tiling_uv.fbx"))));
}

// Regression: a folder of the output path that another process made just before the run's mkdir of it
// was taken for the run's own and removed when the run failed, and the folders made were removed by
// name, so a link on the way re-pointed meanwhile led the removal to a folder of the user's. A run that
// does not finish removes only what it made, through the folder it made each in.
TEST(OutputFolder, ARunThatDoesNotFinishRemovesOnlyTheFoldersItMade)
{
    using Other = vxtest::OtherProcess;
    const struct
    {
        const char* name;
        const char* output;
        Other::Act other;
        const char* at;
        const char* error; // empty: the folder is opened (and the run then ends unfinished)
        QStringList left;  // the folders the run made that are left, holding the other process's own
    } cases[] = {
        {"made meanwhile at the first step", "o1/o2", Other::MakesTheFolder, "o1", "", {}},
        {"made meanwhile at the last step", "o1/o2", Other::MakesTheFolder, "o1/o2", "", {QStringLiteral("o1")}},
        {"the textures folder made meanwhile", "o1", Other::MakesTheFolder, "o1/textures", "", {QStringLiteral("o1")}},
        {"a file in the way",
         "o1/o2/o3",
         Other::PutsAFile,
         "o1/o2",
         "Failed to create folder: Not a directory",
         {QStringLiteral("o1")}},
        {"a link re-pointed before the removal", "lnk/new/sub", Other::RepointsTheLink, "lnk/new", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString at = dir.filePath(QString::fromLatin1(c.at));
        Other other(dir.path(), c.other, at);
        QString error;
        try {
            OutputFolder folder(dir.filePath(QString::fromLatin1(c.output)));
            folder.makeTexturesFolder();
        } catch (const Error& e) {
            error = e.toString();
        }
        EXPECT_TRUE(other.acted());
        EXPECT_EQ(error.toStdString(),
                  *c.error ? QStringLiteral("%1: %2").arg(at, QLatin1String(c.error)).toStdString() : std::string());
        // The user's files byte for byte, every folder there before still there, the other process's own
        // kept, and nothing else the run made left.
        const QHash<QString, QByteArray> after = vxtest::treeOf(dir.path());
        EXPECT_TRUE(after == other.expected(c.left)) << vxtest::namesOf(after);
    }
}

// Regression: an XDG_DATA_HOME inside the output folder put the key there, so copying or sharing the
// folder carried the key along; and an output folder holding the key's folder (the root, the home
// folder, as a stranger's project may name) was written into with its record unsigned, said only in a
// warning. Such a folder is refused before anything is made, however either path is spelt.
TEST(OutputFolder, AFolderHoldingTheKeysFolderIsRefused)
{
    const struct
    {
        const char* data; // XDG_DATA_HOME below the temporary folder, nullptr: unset and HOME is `out`
        const char* output;
    } cases[] = {
        {"out/data", "out"},  {"link/data", "out"}, {"out/missing/../data", "out"},
        {"out/data", "link"}, {nullptr, "out"},     {"out", "out/vellumix3d"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(QFile::link(out, dir.filePath(QStringLiteral("link"))));
        const QByteArray data = QFile::encodeName(dir.filePath(QString::fromLatin1(c.data ? c.data : "")));
        const EnvironmentValue dataHome("XDG_DATA_HOME", c.data ? data.constData() : nullptr);
        const EnvironmentValue home("HOME", QFile::encodeName(out).constData());
        const QString output = dir.filePath(QString::fromLatin1(c.output));

        EXPECT_EQ(runCube(output),
                  QStringLiteral("%1: cannot be the output folder: it holds %2, the folder of the key that signs the "
                                 "packing runs' own files, and a run cannot keep its own state in the folder it "
                                 "writes into; choose another output folder")
                      .arg(output, QFileInfo(OutputKey::location()).path()))
            << c.output;
        EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << c.output;
    }
}

} // namespace
