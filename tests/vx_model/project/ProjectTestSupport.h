#pragma once

#include "TestSupport.h"
#include "model/project/CustomTexture.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "qel_tools/property/PropertyLeaves.h"

#include "ModelFiles.h"

#include <QFile>

#include <QSharedPointer>
#include <QString>

using namespace vx;

namespace projecttest {

// The project file's bytes for a file at `path`.
inline QByteArray projectBytes(Project& project, const QString& path)
{
    DataModelWriter writer;
    return writer.toBytes(&project, path);
}

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A custom texture record for the first material of a loaded model; it is attached on the model's
// next load.
inline CustomTexture* addCustomTexture(Project& project, GraphicsModelFile* file, const QString& type)
{
    auto* record = new CustomTexture(&project);
    record->property<PropertyFilename>(QStringLiteral("model_file_name"))
        ->setValueWithoutUndoAndAnnounceChange(GFileName(file->filename(false)));
    record->property<PropertyString>(QStringLiteral("material_name"))
        ->setValueWithoutUndoAndAnnounceChange(file->scene()->allMaterials().first()->name());
    record->property<PropertyString>(QStringLiteral("texture_type"))->setValueWithoutUndoAndAnnounceChange(type);
    project.customTextures()->addWithoutUndo(record);
    return record;
}

} // namespace projecttest
