// A texture the run copies or embeds unchanged must be an image: a model from a stranger may name any
// file the user can read, and the output folder is what the user hands on.
#include "ExportTestSupport.h"

#include "export/ImageCheck.h"
#include "export/OutputFiles.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace vx;

using namespace exporttest;

namespace {

const QByteArray kMarker = "vellumix-marker-7d1f0c9e-do-not-leak";

struct HostileTexture
{
    const char* name;
    // Makes the file below `files` and returns the name the model stores for it.
    std::function<QString(const QString& files)> make;
    bool copied = false; // an image format the program does not decode: copied as before
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileTools::writeAll(path, bytes, FileTools::Binary);
}

QString secret(const QString& files)
{
    const QString path = files + QStringLiteral("/home/.ssh/id_rsa");
    writeFile(path, kMarker + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The bytes of this process's environment: what a texture naming /proc/self/environ would leak.
QByteArray environment()
{
    QFile file(QStringLiteral("/proc/self/environ"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QList<HostileTexture>& hostileTextures()
{
    static const QList<HostileTexture> cases = {
        {"AbsolutePathToASecret", secret},
        {"ClimbingPath",
         [](const QString& files) {
             // Enough steps up to reach the root from any folder the name is resolved against.
             return QStringLiteral("../").repeated(40) + secret(files).mid(1);
         }},
        {"ProcSelfEnviron", [](const QString&) { return QStringLiteral("/proc/self/environ"); }},
        {"TextNamedPng",
         [](const QString& files) {
             writeFile(files + QStringLiteral("/notes.png"), kMarker);
             return files + QStringLiteral("/notes.png");
         }},
        {"TextNamedDds",
         [](const QString& files) {
             writeFile(files + QStringLiteral("/notes.dds"), kMarker);
             return files + QStringLiteral("/notes.dds");
         }},
        {"LinkToASecretNamedPng",
         [](const QString& files) {
             const QString link = files + QStringLiteral("/face.png");
             EXPECT_TRUE(QFile::link(secret(files), link));
             return link;
         }},
        {"DdsTheProgramDoesNotDecode",
         [](const QString& files) {
             QByteArray header("DDS \x7c\0\0\0", 8);
             header.append(120, '\0');
             writeFile(files + QStringLiteral("/rock.dds"), header + kMarker);
             return files + QStringLiteral("/rock.dds");
         },
         true},
    };
    return cases;
}

// The astronaut whose only texture, on a property no texture type reads (so that the run copies it as
// it is), names `fileName`.
QString astronautNaming(const QString& folder, const QString& fileName)
{
    QByteArray text = FileTools::readAll(
        vxtest::fixturePath(QStringLiteral("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx")), FileTools::Binary);
    EXPECT_TRUE(text.contains(", \"DiffuseColor\""));
    text.replace(", \"DiffuseColor\"", ", \"VendorSpecialMap\"");
    text.replace("FileName: \"Textures/astronaut.png\"", "FileName: \"" + fileName.toUtf8() + "\"");
    const QString model = folder + QStringLiteral("/astronaut.fbx");
    writeFile(model, text);
    return model;
}

// Whether any file below the folder holds the bytes, as they are or as an ASCII FBX embeds them
// (Base64 from their first byte on).
bool folderHolds(const QString& folder, const QByteArray& bytes)
{
    const QByteArray encoded = bytes.left(bytes.size() / 3 * 3).toBase64();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        if (content.contains(bytes) || content.contains(encoded))
            return true;
    }
    return false;
}

void PrintTo(const HostileTexture& c, std::ostream* out)
{
    *out << c.name;
}

class HostileTextureRun : public ::testing::TestWithParam<std::tuple<HostileTexture, bool>>
{
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<HostileTexture, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Embedded" : "Linked");
}

} // namespace

TEST_P(HostileTextureRun, OnlyImagesLeaveThroughTheOutput)
{
    const auto& [texture, embed] = GetParam();
    QTemporaryDir files;
    QTemporaryDir models;
    QTemporaryDir output;
    const QString stored = texture.make(files.path());
    const QString model = astronautNaming(models.path(), stored);
    const QByteArray marker = stored == QLatin1String("/proc/self/environ") ? environment() : kMarker;
    ASSERT_FALSE(marker.isEmpty());

    const QSharedPointer<Project> project = projectWith({model}, output.path(), 1024);
    project->outputSettings()->setEmbedMedia(embed);
    PackerJob job;
    try {
        job.run(project);
    } catch (const Error& error) {
        FAIL() << error.toString().toStdString();
    }

    const fbxscene::ImportResult saved = fbxscene::importScene(output.filePath(QStringLiteral("astronaut.fbx")),
                                                               QString());
    ASSERT_TRUE(saved.scene) << saved.error.toStdString();
    ASSERT_EQ(saved.scene->fileTextures().size(), 1);
    const QString named = saved.scene->fileTextures().constFirst()->storedFileName();
    if (texture.copied) {
        EXPECT_TRUE(job.warnings().isEmpty()) << job.warnings().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(named.startsWith(output.filePath(QStringLiteral("textures/u000-")))) << named.toStdString();
        EXPECT_TRUE(folderHolds(output.path(), marker));
        return;
    }
    EXPECT_FALSE(folderHolds(output.path(), marker));
    EXPECT_EQ(named, stored);
    ASSERT_EQ(job.warnings().size(), 1) << job.warnings().join(QLatin1Char('\n')).toStdString();
    const QString warning = job.warnings().constFirst();
    // The model, the texture, its file (as found) and the cause.
    for (const QString& part : {QStringLiteral("astronaut.fbx"), QStringLiteral("'astronaut'"),
                                QFileInfo(stored).fileName(), QStringLiteral("not an image")})
        EXPECT_TRUE(warning.contains(part)) << part.toStdString() << "\n" << warning.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Textures, HostileTextureRun,
                         ::testing::Combine(::testing::ValuesIn(hostileTextures()), ::testing::Bool()), caseName);

namespace {

// A file made in a new file of the folder: what a copy leaves there, or the reason it left nothing.
QByteArray copiedBytes(const QString& source, const QString& target, const OutputFiles::FileVersion& version,
                       QString* reason)
{
    const int descriptor = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(descriptor, 0);
    const bool ok = OutputFiles::copyFile(source, descriptor, reason, &version);
    ::close(descriptor);
    QFile file(target);
    return ok && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The check reads a texture by its name and the copy opens the name again: a file put under the name
// in between, or written to since, is not copied.
TEST(ImageCheck, OnlyTheVersionOfTheFileThatWasCheckedIsCopied)
{
    QTemporaryDir temp;
    const QString image = temp.filePath(QStringLiteral("albedo.png"));
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image));
    OutputFiles::FileVersion version;
    ASSERT_EQ(ImageCheck::whyNotAnImage(image, &version), QString());

    QString reason;
    EXPECT_FALSE(copiedBytes(image, temp.filePath(QStringLiteral("same")), version, &reason).isEmpty())
        << qPrintable(reason);

    const QString secret = temp.filePath(QStringLiteral("secret"));
    writeFile(secret, kMarker);
    ASSERT_TRUE(QFile::rename(image, temp.filePath(QStringLiteral("moved.png"))));
    ASSERT_TRUE(QFile::rename(secret, image));
    EXPECT_EQ(copiedBytes(image, temp.filePath(QStringLiteral("swapped")), version, &reason), QByteArray());
    EXPECT_EQ(reason, QStringLiteral("the file changed after it was checked"));

    // Written in place, to the same size: the change time tells.
    ASSERT_TRUE(QFile::remove(image));
    ASSERT_TRUE(QFile::rename(temp.filePath(QStringLiteral("moved.png")), image));
    ASSERT_EQ(ImageCheck::whyNotAnImage(image, &version), QString());
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    file.seek(0);
    file.write(QByteArray(bytes.size(), 'x'));
    file.close();
    reason.clear();
    EXPECT_EQ(copiedBytes(image, temp.filePath(QStringLiteral("rewritten")), version, &reason), QByteArray());
    EXPECT_EQ(reason, QStringLiteral("the file changed after it was checked"));
}
