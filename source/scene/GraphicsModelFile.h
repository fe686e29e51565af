#pragma once

#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyStruct.h"

#include <QDateTime>
#include <QSharedPointer>

class GraphicsModelFileFbx;
class Project;
class Scene;

// One model file of a project. The project file stores only its path; once loaded it owns the FBX
// implementation and through it the scene.
class GraphicsModelFile : public PropertyStruct
{
public:
    explicit GraphicsModelFile(Project* project);
    ~GraphicsModelFile() override;

    PropertyFilename* filenameProp() const;
    // The stored path, or only its last component with nameOnly.
    QString filename(bool nameOnly) const;
    // Loads an FBX file; false (the file stays as it was) when it does not exist or cannot be read.
    bool load(const QString& path);
    Scene* scene() const;
    GraphicsModelFileFbx* implementation() const { return mImplementation.data(); }
    bool saveAs(const QString& path, bool embedMedia);
    QDateTime fileTimestamp() const;

private:
    Project* mProject;
    QSharedPointer<GraphicsModelFileFbx> mImplementation;
};
