#pragma once

// A model and a project that store relative names, and a working folder beside them that holds a red file
// under every name they store: a run from there must read what a run from the storing file's own folder
// reads. The one layout the packing program's and the window's runs are driven through (header only:
// whoever includes it links Qt's GUI module and gtest).

#include "RefusedTextures.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <utility>

namespace vxtest {

struct StoredNameCase
{
    const char* what;
    // The base colour's name as the model stores it, both as its FileName and its RelativeFilename.
    QByteArray name;
    // Images beside the model, by name (a backslash is part of the name) and colour.
    QList<std::pair<QString, QRgb>> beside;
    // The colour the atlases show where the texture is found; empty where it is missing, said by `missing`.
    QString packed;
    QString missing;
    // The model stores the name as its RelativeFilename alone, its FileName empty.
    bool onlyRelative = false;
};

inline QList<StoredNameCase> storedNameCases()
{
    return {
        {"a name found nowhere", "tex8.png", {}, QString(), QStringLiteral("tex8.png")},
        {"a name with a backslash found nowhere", "sub\\tex8.png", {}, QString(), QStringLiteral("sub/tex8.png")},
        {"a file whose name holds a backslash, beside another of its last name",
         "sub\\tex.png",
         {{QStringLiteral("sub\\tex.png"), qRgb(0, 255, 0)}, {QStringLiteral("tex.png"), qRgb(0, 0, 255)}},
         QStringLiteral("green"),
         QString()},
        // Qt takes a name beginning with ":" for one of its resources; to the system it is a file's name.
        {"a name beginning with a colon",
         ":tex.png",
         {{QStringLiteral(":tex.png"), qRgb(0, 255, 0)}},
         QStringLiteral("green"),
         QString()},
        {"a name in the folder \":\"",
         ":/tex.png",
         {{QStringLiteral(":/tex.png"), qRgb(0, 255, 0)}},
         QStringLiteral("green"),
         QString()},
        {"a name beginning with a colon found nowhere", ":tex9.png", {}, QString(), QStringLiteral(":tex9.png")},
        {"a RelativeFilename alone found nowhere", "tex9.png", {}, QString(), QStringLiteral("tex9.png"), true},
    };
}

// Where a case is laid out below a root: the model in "mdl", its project in "proj" (naming the model, a
// mapped file for its emissive texture, a custom texture and the output folder "../out", all relative), and
// the working folder "run/w" that holds the decoys, the project's model name among them.
struct StoredNamePlaces
{
    QString model;
    QString project;
    QString decoys;
    QString out;
};

// Every file name a model stores for its textures, as stored.
inline QStringList storedTextureNames(const QString& model)
{
    QFile file(model);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression stored(QStringLiteral("(?:FileName|Filename|RelativeFilename): \"([^\"]+)\""));
    QStringList names;
    for (auto match = stored.globalMatch(QString::fromUtf8(file.readAll())); match.hasNext();) {
        const QString name = match.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

inline StoredNamePlaces placeStoredNameCase(const QString& root, const StoredNameCase& c)
{
    const StoredNamePlaces places{root + QStringLiteral("/mdl/cube.fbx"), root + QStringLiteral("/proj/p.vx3d"),
                                  root + QStringLiteral("/run/w"), root + QStringLiteral("/out")};
    for (const QString& folder :
         {QStringLiteral("/mdl"), QStringLiteral("/proj"), QStringLiteral("/run"), QStringLiteral("/out")})
        EXPECT_TRUE(QDir(root + folder).removeRecursively());
    placeCubeNaming(root + QStringLiteral("/mdl"), c.name, c.name);
    if (c.onlyRelative)
        dropFileName(places.model, c.name);
    for (const auto& [name, colour] : c.beside)
        paintTexture(root + QStringLiteral("/mdl/") + name, colour);

    const QByteArray project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\">\n"
        "<model_files><model_file><filename>../mdl/cube.fbx</filename></model_file></model_files>\n"
        "<texture_files><texture_file><model_file_name>../mdl/cube.fbx</model_file_name>"
        "<texture>checkerboard_emissive.png</texture><mapped_file_name>maps/emissive.png</mapped_file_name>"
        "<scale_factor>1</scale_factor></texture_file></texture_files>\n"
        "<custom_textures><custom_texture><model_file_name>../mdl/cube.fbx</model_file_name>"
        "<material_name>phong1</material_name><texture_type>NormalMap</texture_type>"
        "<texture_file_name>maps/normal.png</texture_file_name><uv_set></uv_set><scale_factor>1</scale_factor>"
        "</custom_texture></custom_textures>\n"
        "<output_settings><output_directory>../out</output_directory>"
        "<max_texture_size>4096</max_texture_size></output_settings>\n"
        "</vellumix3d_project>\n";
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/proj")));
    QFile file(places.project);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(project) == project.size());
    file.close();
    paintTexture(root + QStringLiteral("/proj/maps/emissive.png"), qRgb(0, 0, 128));
    paintTexture(root + QStringLiteral("/proj/maps/normal.png"), qRgb(128, 128, 255));

    // The decoys: red under each name as stored and as a Windows program meant it, and another model under
    // the project's name for its model.
    QStringList decoys = storedTextureNames(places.model);
    decoys << QStringLiteral("maps/emissive.png") << QStringLiteral("maps/normal.png");
    for (const QString& name : decoys) {
        paintTexture(places.decoys + QLatin1Char('/') + name, qRgb(255, 0, 0));
        paintTexture(places.decoys + QLatin1Char('/') + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')),
                     qRgb(255, 0, 0));
    }
    placeCubeNaming(root + QStringLiteral("/run/mdl"), "red.png");
    paintTexture(root + QStringLiteral("/run/mdl/red.png"), qRgb(255, 0, 0));

    // Open to an ordinary user: it reads everything and writes the output folder beside the others.
    for (const QString& folder : {root, root + QStringLiteral("/mdl"), root + QStringLiteral("/proj"), places.decoys})
        ::chmod(QFile::encodeName(folder).constData(), 0777);
    return places;
}

// A model ":m.fbx" in `root`/w, its base colour the green "t.png" beside it, and the project "p.vx3d" there that
// names it and its output folder ":out" so (Qt takes such names for its resources); the working folder
// `root`/o holds a red model of the same name, which a run from there must not read.
struct ColonNamePlaces
{
    QString folder;
    QString project;
    QString out;
    QString decoys;
};

inline ColonNamePlaces placeColonNames(const QString& root)
{
    const ColonNamePlaces places{root + QStringLiteral("/w"), root + QStringLiteral("/w/p.vx3d"),
                                 root + QStringLiteral("/w/:out"), root + QStringLiteral("/o")};
    for (const auto& [folder, colour] :
         {std::pair(places.folder, qRgb(0, 255, 0)), std::pair(places.decoys, qRgb(255, 0, 0))}) {
        placeCubeNaming(folder, "t.png");
        EXPECT_TRUE(QFile::rename(folder + QStringLiteral("/cube.fbx"), folder + QStringLiteral("/:m.fbx")));
        paintTexture(folder + QStringLiteral("/t.png"), colour);
    }
    const QByteArray project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\">\n"
                               "<model_files><model_file><filename>:m.fbx</filename></model_file></model_files>\n"
                               "<output_settings><output_directory>:out</output_directory>"
                               "<max_texture_size>4096</max_texture_size></output_settings>\n"
                               "</vellumix3d_project>\n";
    QFile file(places.project);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(project) == project.size());
    return places;
}

// The files of an output folder a run wrote (its hidden bookkeeping left out), with their bytes.
inline QHash<QString, QByteArray> writtenOutputs(const QString& out)
{
    const QHash<QString, QByteArray> files = folderSnapshot(out);
    QHash<QString, QByteArray> written;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!it.key().startsWith(QLatin1Char('.')))
            written.insert(it.key(), it.value());
    }
    return written;
}

// The colour a run from `folder` packed, and its outputs: a run from the decoys writes, byte for byte, what
// the run from the storing file's own folder wrote before it (kept in `fromOwnFolder`).
inline void expectOutputsOfTheOwnFolder(const StoredNameCase& c, const StoredNamePlaces& places, const QString& folder,
                                        QHash<QString, QByteArray>* fromOwnFolder)
{
    EXPECT_EQ(colourPacked(places.out), c.packed.isEmpty() ? QStringLiteral("none") : c.packed);
    const QHash<QString, QByteArray> written = writtenOutputs(places.out);
    if (folder == places.decoys)
        EXPECT_TRUE(written == *fromOwnFolder) << written.size() << " files against " << fromOwnFolder->size();
    else
        *fromOwnFolder = written;
}

} // namespace vxtest
