#pragma once

#include "packer/PackerInputShape.h"
#include "packing_model/ShapesToPackTogether.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

class Project;

// What a packing run tells its user beyond progress: what the models' loads noticed, which textures
// went to the output unchanged and why, what the two ratios mean, and plainly when nothing was packed.
class PackingReport
{
public:
    // The load warnings of every model file of the project, each after its file name.
    static QStringList modelWarnings(const Project& project);
    // Meshes the packer leaves as they are, each with the model file's name and the reason.
    static QStringList blockedMeshes(const Project& project);
    // Source texture files of the buckets that cannot be packed (tiling UVs), without duplicates,
    // each with the reason.
    static QStringList copiedTextures(const QList<ShapesToPackTogetherPtr>& buckets);
    // The texture file as the user knows it: media extracted from a model are named with the model.
    static QString displayName(const QString& textureFile);

    // One line per sheet, for seeing why atlases come out larger than their sources: the sheet's size, its
    // atlases' area against that of the distinct source textures on it, the area of its islands, the box
    // they span and the box they take with the mesh distance kept between them and to the edges, which
    // the sheet's sides are the powers of two just above.
    static QStringList sheetLines(const QList<PackedTextureSet>& sheets, int meshDistance);

    // The lines printed after a run.
    static void printSummary(QTextStream& out, int sheetCount, double packRatio, double packableRatio,
                             const QStringList& copied, const QStringList& blocked);
};
