// A project named through a link, as both programs read and save it: its names are those of the folder of the
// file that stores it, whatever name reaches that file.
#include "../../packing_job/PackingProgramRun.h"

#include "app/controller/ProjectController.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>
#include <utility>

using namespace vx;
using packingtest::ProgramRun;
using packingtest::runProgram;

namespace {

// Opens the project as the window does, through `name`, and saves it by the name the window then holds.
// Empty where both went well, else what the window was told.
QString openAndSaveAsTheWindowDoes(const QString& name)
{
    ProjectController controller;
    QSignalSpy loaded(&controller, &ProjectController::projectLoaded);
    controller.startLoadingProject(name);
    if (!loaded.wait(60000))
        return QStringLiteral("the project was not loaded");
    const QString error = loaded.at(0).at(0).toString();
    if (!error.isEmpty())
        return error;
    if (!controller.project() || controller.project()->graphicsModelFiles(false).size() != 1)
        return QStringLiteral("its model is not loaded");
    controller.saveProject(name);
    return QString();
}

} // namespace

// Regression: a project named through a link took its names from the link's folder when it was read, and when
// the packing program saved it through the link, but from its real folder when the window saved it: a project
// saved by its real name failed through the link, "model.fbx: File not found", one saved through the link
// failed by its real name, and the window opened the first through the link with an error for its model and
// saved it so that it failed through the link from then on. Each is read and saved in the folder of the file
// that stores it, through a link, a chain of links, and a link whose target goes up after a linked folder, and
// packs by either name from any working folder.
TEST(ProjectThroughLinks, AProjectPacksThroughItsLinksAndByItsRealNameHoweverItWasSaved)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString t = temp.path() + QLatin1Char('/');
    ASSERT_NO_FATAL_FAILURE(packingtest::placeCube(t + QStringLiteral("models")));
    for (const char* folder : {"store/deep", "work", "elsewhere/deeper"})
        ASSERT_TRUE(QDir().mkpath(t + QLatin1String(folder)));
    const QString real = QStringLiteral("store/deep/p.vx3d");
    const struct
    {
        const char* name;
        QList<std::pair<const char*, const char*>> links; // link, target
    } links[] = {
        {"work/p.vx3d", {{"work/p.vx3d", "../store/deep/p.vx3d"}}},
        {"work/chain.vx3d",
         {{"work/chain.vx3d", "c2.vx3d"}, {"work/c2.vx3d", "../store/c3.vx3d"}, {"store/c3.vx3d", "deep/p.vx3d"}}},
        // Through the linked folder lf: "lf/.." is store, where the link leads from; by text it is work.
        {"work/up.vx3d", {{"work/lf", "../store/deep"}, {"work/up.vx3d", "lf/../deep/p.vx3d"}}},
    };
    for (const auto& link : links) {
        for (const auto& [name, target] : link.links)
            ASSERT_EQ(::symlink(target, QFile::encodeName(t + QLatin1String(name)).constData()), 0) << name;
    }
    const auto pack = [&](const QStringList& arguments, const QString& folder) {
        return runProgram(QStringList{QStringLiteral("--format"), QStringLiteral("png")} + arguments, folder);
    };
    const QStringList saveModel{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("models/model.fbx")};
    enum class Way
    {
        RealName,
        ThroughTheLink,
        InTheWindowThroughTheLink
    };
    const std::pair<Way, const char*> ways[] = {
        {Way::RealName, "by its real name"},
        {Way::ThroughTheLink, "through the link"},
        {Way::InTheWindowThroughTheLink, "in the window, opened through the link"},
    };
    int runs = 0;
    for (const auto& [way, saving] : ways) {
        for (const auto& link : links) {
            const QString linkName = QLatin1String(link.name);
            SCOPED_TRACE(testing::Message() << "saved " << saving << ", the link " << link.name);
            QFile::remove(t + real);
            const QString savedAs = way == Way::ThroughTheLink ? linkName : real;
            const ProgramRun saved = pack(QStringList{QStringLiteral("--save-project"), savedAs} + saveModel, t);
            ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
            if (way == Way::InTheWindowThroughTheLink) {
                ASSERT_EQ(openAndSaveAsTheWindowDoes(t + linkName), QString());
            }
            for (const QString& name : {linkName, real}) {
                for (const auto& [folder, prefix] :
                     {std::pair(t, QString()),
                      std::pair(t + QStringLiteral("elsewhere/deeper"), QStringLiteral("../../"))}) {
                    SCOPED_TRACE(testing::Message()
                                 << "packed as " << (prefix + name).toStdString() << " in " << folder.toStdString());
                    const QString out = t + QStringLiteral("outs/") + QString::number(++runs);
                    const ProgramRun run = pack({QStringLiteral("-o"), out, prefix + name}, folder);
                    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/model.fbx")));
                }
            }
        }
    }
}
