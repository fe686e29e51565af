/*
 * Ties the path stored in the project to the loaded FBX implementation. load reads a file into a
 * new implementation and swaps it in on success; scene, saveAs and fileTimestamp pass through to
 * it and give null, false or an invalid time as long as there is none.
 */
#include "scene/GraphicsModelFile.h"

#include "scene/GraphicsModelFileFbx.h"
#include "scene/Logger.h"
#include "scene/Project.h"

#include <QFileInfo>

GraphicsModelFile::GraphicsModelFile(Project* project)
    : PropertyStruct(project, QStringLiteral("model_file")), mProject(project)
{
    addProperty(new PropertyFilename(project, QStringLiteral("filename"), QString()));
}

GraphicsModelFile::~GraphicsModelFile()
{
    // Released while this object is still whole, since the implementation was given a pointer to
    // it.
    mImplementation.reset();
}

PropertyFilename* GraphicsModelFile::filenameProp() const
{
    return property<PropertyFilename>(QStringLiteral("filename"));
}

QString GraphicsModelFile::filename(bool nameOnly) const
{
    const QString path = filenameProp()->value();
    // For "models/chair.fbx" nameOnly gives "chair.fbx".
    return nameOnly ? QFileInfo(path).fileName() : path;
}

bool GraphicsModelFile::load(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        Logger::warning(QStringLiteral("GraphicsModelFile"), QStringLiteral("File not found: %1"), path);
        return false;
    }
    // Case does not matter, so "CHAIR.FBX" passes. Another ending returns false without a log
    // line.
    if (!path.endsWith(QLatin1String(".fbx"), Qt::CaseInsensitive))
        return false;
    // Read into a local pointer first: if loading fails, the new object is dropped, and the former
    // implementation and path remain.
    QSharedPointer<GraphicsModelFileFbx> implementation(new GraphicsModelFileFbx(mProject, this));
    if (!implementation->load(path))
        return false;
    mImplementation = implementation;
    filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
    return true;
}

Scene* GraphicsModelFile::scene() const
{
    return mImplementation ? mImplementation->scene() : nullptr;
}

bool GraphicsModelFile::saveAs(const QString& path, bool embedMedia)
{
    return mImplementation && mImplementation->saveAs(path, embedMedia);
}

QDateTime GraphicsModelFile::fileTimestamp() const
{
    return mImplementation ? mImplementation->fileTimestamp() : QDateTime();
}
