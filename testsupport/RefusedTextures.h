#pragma once

// Textures whose name the kernel refuses, or which name something there that is no file to read, each beside
// a red file of the texture's name that another road would take in its place: the model's other name (its
// RelativeFilename) or the folder search. The one list the packing program's and the window's runs are
// driven through, so that a road of either that lets another file stand in for such a texture fails. Also
// Maya's cube naming a base colour, painted textures, and which colour a run's atlases show (header only:
// whoever includes it links Qt's GUI module and gtest).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vxtest {

// Maya's cube as `folder`/cube.fbx whose base colour is the texture `texture` (its RelativeFilename, as the
// model names it relative to its folder) and, when given, `fileName` (its FileName; else the Windows path the
// model stores, which names nothing here), its other textures beside it in "textures".
inline void placeCubeNaming(const QString& folder, const QByteArray& texture, const QByteArray& fileName = {})
{
    const QString cube = fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii"));
    QFile original(cube + QStringLiteral("/maya_textured_cube_6100_ascii.fbx"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray model = original.readAll().replace("textures\\checkerboard_diffuse.png", texture);
    if (!fileName.isEmpty())
        model.replace("D:/Dev/clean/ufbx/data/textures/checkerboard_diffuse.png", fileName);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/textures")));
    QFile written(folder + QStringLiteral("/cube.fbx"));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate)) << written.fileName().toStdString();
    ASSERT_EQ(written.write(model), model.size());
    const QDir textures(cube + QStringLiteral("/textures"));
    for (const QString& name : textures.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QString target = folder + QStringLiteral("/textures/") + name;
        if (!name.contains(QLatin1String("diffuse")) && !QFileInfo::exists(target)) {
            ASSERT_TRUE(QFile::copy(textures.filePath(name), target)) << target.toStdString();
        }
    }
}

// Empties the FileName (and its video's names) of the texture `model` names `name`, so that it names the file by
// its RelativeFilename alone.
inline void dropFileName(const QString& model, const QByteArray& name)
{
    QFile file(model);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << model.toStdString();
    QByteArray bytes = file.readAll();
    for (const QByteArray& field :
         {QByteArray("FileName: \""), QByteArray("Filename: \""), QByteArray("\"Path\", \"KString\", \"\", \"")})
        bytes.replace(field + name + '"', field + '"');
    ASSERT_TRUE(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
}

inline void paintTexture(const QString& path, QRgb colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Which of the two base colours the atlases in `out` show: "red", "green", "both" or "none".
inline QString colourPacked(const QString& out)
{
    bool red = false;
    bool green = false;
    const QDir textures(out + QStringLiteral("/textures"));
    for (const QString& name : textures.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QImage image = QImage(textures.filePath(name)).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                red = red || image.pixel(x, y) == qRgb(255, 0, 0);
                green = green || image.pixel(x, y) == qRgb(0, 255, 0);
            }
        }
    }
    return red && green ? QStringLiteral("both")
           : red        ? QStringLiteral("red")
           : green      ? QStringLiteral("green")
                        : QStringLiteral("none");
}

// The road that would lead to the red file "t.png" beside the model: the folder search, for a texture the
// model names "texdir/t.png" by its RelativeFilename alone, or the model's other name, for one its FileName
// names (its RelativeFilename "t.png").
enum class TextureRoad
{
    FolderSearch,
    OtherName,
};

struct RefusedTexture
{
    enum Entry
    {
        GreenImage,
        Pipe,
        LinkToDevice,
        LinkToItself,
    };
    const char* what;
    // What is at "texdir/t.png" below the model's folder, with its mode (an image's) and the folder's.
    Entry entry;
    mode_t fileMode;
    mode_t folderMode;
    // The texture's name from the model's folder.
    QString name;
    // The run's words for it after its name: "(cause"; empty where the texture packs, green.
    QString cause;
    // Refused only to a user other than root, which may search and read anything.
    bool ordinaryUserOnly;
};

inline QList<RefusedTexture> refusedTextures()
{
    const QString texture = QStringLiteral("texdir/t.png");
    return {
        {"a texture file", RefusedTexture::GreenImage, 0644, 0755, texture, QString(), false},
        {"a pipe", RefusedTexture::Pipe, 0644, 0755, texture, QStringLiteral("(not a regular file (a pipe))"), false},
        {"a link to /dev/zero", RefusedTexture::LinkToDevice, 0644, 0755, texture,
         QStringLiteral("(not a regular file (a device))"), false},
        {"a link to itself", RefusedTexture::LinkToItself, 0644, 0755, texture, QStringLiteral("(Too many links: "),
         false},
        // Tidied, the name would be the texture's; its file is there.
        {"a name longer than the system takes", RefusedTexture::GreenImage, 0644, 0755,
         QStringLiteral("texdir/") + QStringLiteral("./").repeated(2100) + QStringLiteral("t.png"),
         QStringLiteral("(File name too long: "), false},
        {"a folder that may be read, not searched", RefusedTexture::GreenImage, 0644, 0644, texture,
         QStringLiteral("(Permission denied)"), true},
        {"a folder that may not be read or searched", RefusedTexture::GreenImage, 0644, 0000, texture,
         QStringLiteral("(Permission denied)"), true},
        {"a texture file that may not be read", RefusedTexture::GreenImage, 0000, 0755, texture,
         QStringLiteral("(Permission denied)"), true},
    };
}

// The model `models`/cube.fbx naming the texture of case `c` along `road`, what the case puts at
// "texdir/t.png", and the red file "t.png" beside the model. An earlier case's "texdir" goes first.
inline void placeRefusedTexture(const QString& models, const RefusedTexture& c, TextureRoad road)
{
    const QString folder = models + QStringLiteral("/texdir");
    const QByteArray texture = QFile::encodeName(folder + QStringLiteral("/t.png"));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
    switch (c.entry) {
    case RefusedTexture::GreenImage:
        paintTexture(QFile::decodeName(texture), qRgb(0, 255, 0));
        ASSERT_EQ(::chmod(texture.constData(), c.fileMode), 0);
        break;
    case RefusedTexture::Pipe:
        ASSERT_EQ(::mkfifo(texture.constData(), 0644), 0);
        break;
    case RefusedTexture::LinkToDevice:
        ASSERT_EQ(::symlink("/dev/zero", texture.constData()), 0);
        break;
    case RefusedTexture::LinkToItself:
        ASSERT_EQ(::symlink("t.png", texture.constData()), 0);
        break;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
    if (road == TextureRoad::FolderSearch)
        placeCubeNaming(models, c.name.toUtf8());
    else
        placeCubeNaming(models, "t.png", (models + QLatin1Char('/') + c.name).toUtf8());
    paintTexture(models + QStringLiteral("/t.png"), qRgb(255, 0, 0));
}

// Places each case along each road in turn (for an ordinary user, also those refused to one alone) and runs
// `check` on it, the case, the road and the user named in the test's trace.
inline void forEachRefusedTexture(const QString& models, bool ordinaryUser,
                                  const std::function<void(const RefusedTexture&)>& check)
{
    for (const TextureRoad road : {TextureRoad::FolderSearch, TextureRoad::OtherName}) {
        for (const RefusedTexture& c : refusedTextures()) {
            if (c.ordinaryUserOnly && !ordinaryUser)
                continue;
            SCOPED_TRACE(std::string(c.what) + (road == TextureRoad::OtherName ? ", by FileName" : "")
                         + (ordinaryUser ? ", as an ordinary user" : ""));
            placeRefusedTexture(models, c, road);
            if (::testing::Test::HasFatalFailure())
                return;
            check(c);
        }
    }
}

} // namespace vxtest
