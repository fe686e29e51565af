// The window's save of a project (ProjectController::saveProject) as the judged write makes it: what it takes
// for the file it judged, what it shows of itself before its rename, where a link leads it.
#include "../AppTestSupport.h"
#include "OwnMounts.h"

#include "app/controller/ProjectController.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

class ProjectSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        controller.newProject();
    }
    void TearDown() override { FileTools::setWriteSeam({}); }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    // A project of its own under the name, which the save may replace.
    static void placeOtherProject(const QString& file)
    {
        Project other;
        other.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(file));
        DataModelWriter().writeToFile(&other);
    }
    // The save's refusal, or an empty text.
    QString saveFailure(const QString& file)
    {
        try {
            controller.saveProject(file);
        } catch (const Error& error) {
            return error.toString();
        }
        return QString();
    }

    QTemporaryDir dir;
    ProjectController controller;
};

} // namespace

// Regression: a touch, a chmod to the same mode or a backup tool's hard link made while the window saved its
// project refused the save, "the name leads to another file than the one checked before the write". Each
// saves; meanwhile the save shows nothing of its own in the folder, and its file is never open to more than
// the project's mode allows.
TEST_F(ProjectSaveTest, ASaveTakesItsFileWhateverBefellItsTimesModeOrLinksAndShowsNothingBeforeItsRename)
{
    const QString folder = path(QStringLiteral("p"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString saved = folder + QStringLiteral("/p.vx3d");
    const QByteArray savedName = QFile::encodeName(saved);
    const QString backup = folder + QStringLiteral("/backup.vx3d");
    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"nothing", [] {}},
        {"touched", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, savedName.constData(), nullptr, 0), 0); }},
        {"given its mode again", [&] { ASSERT_EQ(::chmod(savedName.constData(), 0600), 0); }},
        {"given a second name",
         [&] { ASSERT_EQ(::link(savedName.constData(), QFile::encodeName(backup).constData()), 0); }},
    };
    for (const FileTools::WriteStep step : {FileTools::WriteStep::BeforeNameResolved, FileTools::WriteStep::Created,
                                            FileTools::WriteStep::BeforeReplacing}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(testing::Message() << c.what << " at step " << int(step));
            QFile::remove(saved);
            QFile::remove(backup);
            placeOtherProject(saved);
            ASSERT_EQ(::chmod(savedName.constData(), 0600), 0);
            const QByteArray before = bytesOf(saved);
            QList<mode_t> modes;
            QStringList named;
            FileTools::setWriteSeam([&](FileTools::WriteStep at, const QString&) {
                if (at == FileTools::WriteStep::Created || at == FileTools::WriteStep::Syncing) {
                    modes += vxtest::unnamedFilesOf(::getpid(), folder);
                    named += QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
                }
                if (at == step)
                    c.change();
            });
            EXPECT_EQ(saveFailure(saved), QString());
            FileTools::setWriteSeam({});
            EXPECT_TRUE(bytesOf(saved).contains("<vellumix3d_project"));
            EXPECT_EQ(modes.size(), 2);
            for (const mode_t mode : std::as_const(modes))
                EXPECT_EQ(mode & ~mode_t(0600), 0u) << std::oct << mode;
            named.removeAll(QStringLiteral("backup.vx3d"));
            EXPECT_EQ(named, (QStringList{QStringLiteral("p.vx3d"), QStringLiteral("p.vx3d")}));
            if (QFileInfo::exists(backup)) {
                EXPECT_EQ(bytesOf(backup), before);
            }
        }
    }
}

// Regression: Ctrl+S and Save As of a name that is a link to a project not made yet (a dotfiles folder) were
// refused, "a link to a file that is not there". The project is made where the link leads, the link kept; a
// link in a folder others may write is refused, saying so.
TEST_F(ProjectSaveTest, ASaveThroughALinkToAProjectNotMadeYetMakesItUnlessOthersMayWriteTheLinksFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dotfiles"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("shared"))));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("shared"))).constData(), 01777), 0);
    const QString theirs = path(QStringLiteral("shared/p.vx3d"));
    ASSERT_EQ(::symlink("../dotfiles/p.vx3d", QFile::encodeName(theirs).constData()), 0);
    EXPECT_TRUE(saveFailure(theirs).contains(QStringLiteral("in a folder others may write")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dotfiles/p.vx3d"))));

    const QString mine = path(QStringLiteral("p.vx3d"));
    ASSERT_EQ(::symlink("dotfiles/p.vx3d", QFile::encodeName(mine).constData()), 0);
    EXPECT_EQ(saveFailure(mine), QString());
    EXPECT_TRUE(QFileInfo(mine).isSymLink());
    EXPECT_TRUE(bytesOf(path(QStringLiteral("dotfiles/p.vx3d"))).contains("<vellumix3d_project"));
}

// Regression: a project on an overlay file system's lower layer refused the window's first save: the check
// whether it may be written opened it for writing, which copied it up and gave it a new change time. It
// saves at the first try. The test runs itself again in a mount namespace of its own, so that the overlay
// outlives nothing.
TEST_F(ProjectSaveTest, AProjectOnAnOverlaysLowerLayerSavesAtTheFirstTry)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an overlay file system takes root";
    bool inside = false;
    vxtest::rerunInOwnMountNamespace(&inside);
    if (!inside)
        return;

    for (const char* folder : {"lower", "upper", "work", "merged"})
        ASSERT_TRUE(QDir().mkpath(path(QLatin1String(folder))));
    placeOtherProject(path(QStringLiteral("lower/p.vx3d")));
    const QByteArray before = bytesOf(path(QStringLiteral("lower/p.vx3d")));
    const QByteArray options = "lowerdir=" + QFile::encodeName(path(QStringLiteral("lower")))
                               + ",upperdir=" + QFile::encodeName(path(QStringLiteral("upper")))
                               + ",workdir=" + QFile::encodeName(path(QStringLiteral("work")));
    const QByteArray merged = QFile::encodeName(path(QStringLiteral("merged")));
    if (::mount("overlay", merged.constData(), "overlay", 0, options.constData()) != 0)
        GTEST_SKIP() << "no overlay can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&merged] { ::umount2(merged.constData(), MNT_DETACH); });
    EXPECT_EQ(saveFailure(path(QStringLiteral("merged/p.vx3d"))), QString());
    EXPECT_EQ(bytesOf(path(QStringLiteral("lower/p.vx3d"))), before);
    EXPECT_TRUE(bytesOf(path(QStringLiteral("upper/p.vx3d"))).contains("<vellumix3d_project"));
}
