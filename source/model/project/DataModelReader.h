#pragma once

#include "qel_tools/property/PropertyXMLReader.h"

#include <QByteArray>
#include <QDomDocument>
#include <QSharedPointer>
#include <QString>

namespace vx {

class IAbortCheck;
class Project;

// Reads a ".vx3d" project file into a new project. Its model files are not loaded. Everything that is
// wrong with the file (unreadable, not XML, not a project, unknown list items, values the output
// settings forbid, more model files than Project::kMaxModelFiles) is an Error naming the file; nothing
// half-read is returned. A stop that the optional check asks for ends a read with AbortedError.
class DataModelReader : public PropertyFactory
{
public:
    DataModelReader();
    ~DataModelReader() override;

    QSharedPointer<Project> readFromFile(const QString& path, const IAbortCheck* stop = nullptr);
    // The same for bytes already read; `path` is where they came from.
    QSharedPointer<Project> readFromBytes(const QByteArray& bytes, const QString& path,
                                          const IAbortCheck* stop = nullptr);
    // Builds the project from a parsed document; relative paths are resolved against the folder of
    // `path`, which also becomes the project's file name.
    QSharedPointer<Project> readFromDom(const QDomDocument& document, const QString& path);

    Property* createProperty(const QString& tag, const Property* list) const override;
    PropertyEnumElement createEnumElem(const PropertyDescriptionEnum* description,
                                       const QString& elementName) const override;

    // Project files are a few kilobytes per model; anything far larger is not one of ours.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

private:
    Project* mProject = nullptr;
};

} // namespace vx
