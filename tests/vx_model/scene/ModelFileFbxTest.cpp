// The FBX model file: failed imports, name path, and the private extraction area of embedded media.
#include "SceneTestSupport.h"

#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace vx;

namespace {

// While set, no folder can be locked, as on a network file system without locks.
std::atomic<bool> gFoldersCannotBeLocked{false};

// Sets TMPDIR for a while, each time with a fresh extraction area, and gives it back as it was.
class TemporaryFolderSetting
{
public:
    TemporaryFolderSetting()
        : mWasSet(qEnvironmentVariableIsSet("TMPDIR"))
        , mEarlier(qgetenv("TMPDIR"))
    {
    }
    ~TemporaryFolderSetting()
    {
        GraphicsModelFileFbx::clearTempDirectory();
        if (mWasSet)
            qputenv("TMPDIR", mEarlier);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;
    void set(const QString& folder)
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
        GraphicsModelFileFbx::clearTempDirectory();
    }

private:
    bool mWasSet;
    QByteArray mEarlier;
};

} // namespace

// The system's flock, but for folders while gFoldersCannotBeLocked is set (the libraries of this test
// program are linked into it, so their calls come here).
extern "C" int flock(int descriptor, int operation)
{
    struct stat info
    {
    };
    if (gFoldersCannotBeLocked.load() && ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = ENOLCK;
        return -1;
    }
    return int(::syscall(SYS_flock, descriptor, operation));
}

using namespace scenetest;

TEST(ModelFileFbx, UnreadableFilesAreNotLoaded)
{
    QTemporaryDir dir;
    const QString broken = writeFile(dir.path(), QStringLiteral("broken.fbx"), QStringLiteral("not an fbx file"));
    EXPECT_FALSE(loadModel(broken).file);
    EXPECT_FALSE(loadModel(dir.path() + QStringLiteral("/missing.fbx")).file);
    const QString text = writeFile(dir.path(), QStringLiteral("model.obj"), QStringLiteral("v 0 0 0"));
    EXPECT_FALSE(loadModel(text).file);

    Project project;
    GraphicsModelFileFbx node(&project, nullptr);
    EXPECT_FALSE(node.load(broken));
    EXPECT_EQ(node.scene(), nullptr);
    EXPECT_FALSE(node.fileTimestamp().isValid());
    EXPECT_FALSE(node.saveAs(dir.path() + QStringLiteral("/out.fbx"), false));
}

TEST(ModelFileFbx, NamePathAndTimestamp)
{
    const QString path = vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    Project project;
    GraphicsModelFileFbx node(&project, nullptr);
    ASSERT_TRUE(node.load(path));
    EXPECT_EQ(node.namePath(), QStringLiteral("blender_cube_png.fbx: "));
    EXPECT_EQ(node.fileTimestamp(), QFileInfo(path).lastModified());
    ASSERT_TRUE(node.scene());
    EXPECT_EQ(node.scene()->namePath(), QStringLiteral("blender_cube_png.fbx: "));
}

// Regression: the extraction area was one fixed folder under the temporary folder, shared by every
// running instance, and each instance removed it (with the others' media) when it quit.
TEST(ModelFileFbx, ExtractionAreaIsPrivateToTheProcess)
{
    const QString path = vxtest::fixturePath(QStringLiteral("blender_embedded_jpg/blender_embedded_jpg.fbx"));
    const QString first = GraphicsModelFileFbx::setTempDirectory(path);
    const QString area = GraphicsModelFileFbx::tempDirectory();
    ASSERT_FALSE(area.isEmpty());
    const QString privateFolder = QFileInfo(area).path();
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    EXPECT_EQ(QFileInfo(privateFolder).path(), QDir(temp).absolutePath());
    EXPECT_EQ(QFileInfo(privateFolder).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                     | QFile::ExeOther),
              QFile::Permissions());

    // Every load of one file extracts into its one folder, numbered per model file; a file of the
    // same name elsewhere has a folder of its own.
    QTemporaryDir elsewhere;
    const QString second = GraphicsModelFileFbx::setTempDirectory(path);
    const QString third = GraphicsModelFileFbx::setTempDirectory(elsewhere.filePath(QFileInfo(path).fileName()));
    EXPECT_TRUE(first.startsWith(area + QLatin1Char('/')));
    const int n = QFileInfo(first).fileName().section(QLatin1Char('-'), 0, 0).toInt();
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("%1-blender_embedded_jpg.fbx").arg(n));
    EXPECT_EQ(second, first);
    EXPECT_NE(third, first);
    EXPECT_TRUE(QFileInfo(third).fileName().endsWith(QStringLiteral("-blender_embedded_jpg.fbx")));

    // Clearing removes this process's folder and nothing beside it.
    QTemporaryDir neighbour(temp + QStringLiteral("/vellumix3d-neighbour-XXXXXX"));
    ASSERT_TRUE(neighbour.isValid());
    GraphicsModelFileFbx::clearTempDirectory();
    EXPECT_FALSE(QFileInfo::exists(privateFolder));
    EXPECT_TRUE(QFileInfo::exists(neighbour.path()));

    // A later import gets a fresh private folder.
    LoadedModel model = loadModel(path);
    ASSERT_TRUE(model.file);
    const QString again = GraphicsModelFileFbx::tempDirectory();
    EXPECT_NE(again, area);
    EXPECT_TRUE(QFileInfo::exists(again));
}

// Regression: a folder for embedded media was made for every model loaded, media or not, and a window
// with hundreds of models open took more than a second at its end to remove those empty folders. Only a
// model that embeds media has one, and the program removes what it made.
TEST(ModelFileFbx, AFolderForEmbeddedMediaIsMadeOnlyForAModelThatHasSome)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    TemporaryFolderSetting tmpdir;
    tmpdir.set(temp.path());
    const QString plain = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    LoadedModel withoutMedia = loadModel(plain);
    ASSERT_TRUE(withoutMedia.file);
    EXPECT_EQ(vxtest::folderSnapshot(temp.path()).keys(), QStringList());
    EXPECT_EQ(GraphicsModelFileFbx::tempDirectory(), QString());

    LoadedModel withMedia = loadModel(vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg")));
    ASSERT_TRUE(withMedia.file);
    LoadedModel again = loadModel(plain);
    ASSERT_TRUE(again.file);
    const QString area = GraphicsModelFileFbx::tempDirectory();
    ASSERT_FALSE(area.isEmpty());
    const QStringList folders = QDir(area).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1) << folders.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(folders.first().endsWith(QStringLiteral("-blender_embedded_jpg.fbx"))) << folders.first().toStdString();
    const QList<Texture*> textures = withMedia.file->scene()->allTextures();
    ASSERT_EQ(textures.size(), 1);
    EXPECT_TRUE(QFileInfo(textures.first()->fileName(false)).isFile());

    GraphicsModelFileFbx::clearTempDirectory();
    EXPECT_EQ(vxtest::folderSnapshot(temp.path()).keys(), QStringList());
}

// Regression: a packing run's clone of a model extracted every medium again into a folder of its own,
// so the run's temporary folder held each embedded texture twice.
TEST(ModelFileFbx, ALaterLoadOfTheSameFileExtractsNothingAgain)
{
    GraphicsModelFileFbx::clearTempDirectory();
    const auto filesBelow = [](const QString& folder) {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    };
    LoadedModel model = loadModel(vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg")));
    ASSERT_TRUE(model.file);
    const QString area = GraphicsModelFileFbx::tempDirectory();
    const QStringList extracted = filesBelow(area);
    ASSERT_EQ(extracted.size(), 1);

    const QSharedPointer<GraphicsModelFile> clone = model.file->clone();
    ASSERT_TRUE(clone->scene());
    EXPECT_EQ(filesBelow(area), extracted);
    const QList<Texture*> textures = clone->scene()->allTextures();
    ASSERT_EQ(textures.size(), 1);
    EXPECT_EQ(textures.first()->fileName(false), extracted.first());
}

// Regression: a TMPDIR that named no folder put the extraction area at the file system's root (or
// nowhere, as a user), one that named a plain file made none, and where folders cannot be locked none
// was kept: the embedded media were not extracted and the run failed with "Texture … not found". A
// TMPDIR that is no folder gives way to /tmp, as the README says, and a folder that cannot be locked is
// still the process's own for its run.
TEST(ModelFileFbx, EmbeddedMediaAreExtractedWhateverTheTemporaryFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = writeFile(dir.path(), QStringLiteral("file"), QStringLiteral("not a folder"));
    const struct
    {
        const char* name;
        QString tmpdir;
        bool locks;
        QString base; // the folder the extraction area is made in
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("missing")), true, QStringLiteral("/tmp")},
        {"plain file", plainFile, true, QStringLiteral("/tmp")},
        {"no locks", dir.path(), false, dir.path()},
    };
    TemporaryFolderSetting tmpdir;
    for (const auto& c : cases) {
        tmpdir.set(c.tmpdir);
        gFoldersCannotBeLocked = !c.locks;
        LoadedModel model = loadModel(vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg")));
        const QString area = GraphicsModelFileFbx::tempDirectory();
        gFoldersCannotBeLocked = false;
        ASSERT_TRUE(model.file) << c.name;
        EXPECT_EQ(QFileInfo(QFileInfo(area).path()).path(), c.base) << c.name << ": " << area.toStdString();
        const QList<Texture*> textures = model.file->scene()->allTextures();
        ASSERT_EQ(textures.size(), 1) << c.name;
        EXPECT_TRUE(textures.first()->fileName(false).startsWith(area + QLatin1Char('/'))) << c.name;
        EXPECT_TRUE(QFileInfo(textures.first()->fileName(false)).isFile()) << c.name;
        GraphicsModelFileFbx::clearTempDirectory();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(area).path())) << c.name;
    }
}
