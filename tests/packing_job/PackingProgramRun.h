#pragma once

// What the packing program's process tests share: the program run from a folder of the test's own, and
// the fixture models placed there.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace packingtest {

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program in `folder`; `fileSizeLimit` bytes (when set) makes writes fail as on a full disk.
// The environment variables named in `unset` are taken from the program's environment, those of `set`
// given their values. `ordinaryUser` runs it as the user "nobody" where the test runs as root (the kernel
// lets root search any folder); where that user cannot be taken, the run exits 120. `program` is the
// program installed, or the one the tests build with the write seam.
inline ProgramRun runProgram(const QStringList& arguments, const QString& folder, long fileSizeLimit = 0,
                             const QStringList& unset = {}, const QList<std::pair<QString, QString>>& set = {},
                             bool ordinaryUser = false, const char* program = VX_PACKING_JOB)
{
    QProcess process;
    process.setProgram(QString::fromLocal8Bit(program));
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (!unset.isEmpty() || !set.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : unset)
            environment.remove(variable);
        for (const auto& [variable, value] : set)
            environment.insert(variable, value);
        process.setProcessEnvironment(environment);
    }
    process.setChildProcessModifier([fileSizeLimit, ordinaryUser] {
        if (fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (ordinaryUser && ::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(120);
    });
    process.start();
    ProgramRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

inline void copyTo(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

// The file's bytes, none where it cannot be read.
inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The cube and its texture under `folder`, the model as "model.fbx".
inline void placeCube(const QString& folder)
{
    copyTo(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), folder + QStringLiteral("/model.fbx"));
    copyTo(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
           folder + QStringLiteral("/textures/cube_basecolor.png"));
}

// Four models whose textures a maximum of 128 is too small for, each for its own reason: the cube's and
// the wood's islands fit without the mesh distance, the spider's and the sphere's do not fit at all.
inline QStringList fourModelsTooLargeFor128()
{
    return {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
            vxtest::fixtureModel(QStringLiteral("blender_shared_material")),
            vxtest::fixturePath(QStringLiteral("assimp_spider_7400_binary/spider.fbx")),
            vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg"))};
}

// Maya's textured cube under `folder` as "cube.fbx" with its six textures of 128 x 128, its base colour
// named `baseColour` (".png" added) and, when `image` is not null, that image.
inline void placeMayaCube(const QString& folder, const QString& baseColour, const QImage& image = QImage())
{
    const QString cube = vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii"));
    QFile original(cube + QStringLiteral("/maya_textured_cube_6100_ascii.fbx"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    writeBytes(folder + QStringLiteral("/cube.fbx"),
               original.readAll().replace("checkerboard_diffuse", baseColour.toUtf8()));
    const QDir textures(cube + QStringLiteral("/textures"));
    for (const QString& name : textures.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        copyTo(textures.filePath(name),
               folder + QStringLiteral("/textures/")
                   + QString(name).replace(QStringLiteral("checkerboard_diffuse"), baseColour));
    }
    if (!image.isNull()) {
        const QString path = folder + QStringLiteral("/textures/") + baseColour + QStringLiteral(".png");
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(image.save(path));
    }
}

// The cube's first 2500 bytes under `folder` as "cut.fbx", beside the whole cube ("model.fbx").
inline void placeCutCube(const QString& folder)
{
    QFile whole(folder + QStringLiteral("/model.fbx"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(folder + QStringLiteral("/cut.fbx"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(2500));
}

} // namespace packingtest
