// Paths made whole as the kernel takes them: "x/.." goes up from where the link x leads.
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/GFileName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;

namespace {

// lnk is a link to other/deep, so that lnk/.. is other; plain is a folder.
struct LinkedFolders
{
    QTemporaryDir temp;
    QString top;
    LinkedFolders()
        : top(QDir(temp.path()).canonicalPath())
    {
        QDir().mkpath(top + QStringLiteral("/other/deep"));
        QDir().mkpath(top + QStringLiteral("/plain"));
        QFile::link(top + QStringLiteral("/other/deep"), top + QStringLiteral("/lnk"));
    }
};

} // namespace

TEST(KernelPath, JoinsAndResolvesAsTheKernelTakesDotDotAfterALink)
{
    const LinkedFolders f;
    const QString t = f.top;
    const struct
    {
        QString path;
        QString joined;   // joined to the folder, as shown
        QString resolved; // the same file without ".."
    } cases[] = {
        {QStringLiteral("lnk/../m.fbx"), t + QStringLiteral("/lnk/../m.fbx"), t + QStringLiteral("/other/m.fbx")},
        {QStringLiteral("plain/../m.fbx"), t + QStringLiteral("/plain/../m.fbx"), t + QStringLiteral("/m.fbx")},
        {QStringLiteral("./lnk//x/./y/"), t + QStringLiteral("/lnk/x/y"), t + QStringLiteral("/lnk/x/y")},
        {QStringLiteral("lnk/../new/../out"), t + QStringLiteral("/lnk/../new/../out"),
         t + QStringLiteral("/other/out")},
        {QStringLiteral("/../abs"), QStringLiteral("/abs"), QStringLiteral("/abs")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString joined = KernelPath::joined(t, c.path);
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(KernelPath::resolved(joined), c.resolved);
    }
    EXPECT_EQ(KernelPath::folderOf(t + QStringLiteral("/lnk/../m.fbx")), t + QStringLiteral("/lnk/.."));
    EXPECT_EQ(KernelPath::folderOf(QStringLiteral("/m.fbx")), QStringLiteral("/"));
}

TEST(KernelPath, StoredRelativeNamesReachTheSameFileAgain)
{
    const LinkedFolders f;
    const QString t = f.top;
    const struct
    {
        QString folder;
        QString file;
        QString stored;
    } cases[] = {
        // As QDir::relativeFilePath gives it wherever no link is climbed.
        {t + QStringLiteral("/plain"), t + QStringLiteral("/other/m.fbx"), QStringLiteral("../other/m.fbx")},
        {t, t + QStringLiteral("/lnk/m.fbx"), QStringLiteral("lnk/m.fbx")},
        {t, t + QStringLiteral("/lnk/../m.fbx"), QStringLiteral("other/m.fbx")},
        // From a linked folder, the steps up are counted from where its link leads.
        {t + QStringLiteral("/lnk"), t + QStringLiteral("/plain/m.fbx"), QStringLiteral("../../plain/m.fbx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.folder + QStringLiteral(" ") + c.file).toStdString());
        EXPECT_EQ(relativeFileName(QDir(c.folder), c.file), c.stored);
        EXPECT_EQ(KernelPath::resolved(absoluteFileName(QDir(c.folder), c.stored)), KernelPath::resolved(c.file));
    }
    // Read back, a stored name through a link goes up from where the link leads.
    EXPECT_EQ(absoluteFileName(QDir(t), QStringLiteral("lnk/../m.fbx")), t + QStringLiteral("/other/m.fbx"));
    EXPECT_EQ(absoluteFileName(QDir(t), QStringLiteral("plain/../m.fbx")), t + QStringLiteral("/m.fbx"));
}

TEST(KernelPath, APathTheSystemCannotTakeIsSaidTooLong)
{
    EXPECT_EQ(KernelPath::whyTooLong(QStringLiteral("/tmp/m.fbx")), QString());
    const QString deep = QStringLiteral("/") + QString(4096, QLatin1Char('d'));
    EXPECT_TRUE(
        KernelPath::whyTooLong(deep).startsWith(QStringLiteral("File name too long: the whole path takes 4097 bytes")));
    const QString wide = QStringLiteral("/tmp/") + QString(256, QLatin1Char('w'));
    EXPECT_TRUE(
        KernelPath::whyTooLong(wide).startsWith(QStringLiteral("File name too long: a name in it takes 256 bytes")));
}
