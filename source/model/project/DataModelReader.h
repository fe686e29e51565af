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
// settings forbid, a list or a document larger than the limits below) is an Error naming the file;
// nothing half-read is returned. A stop that the optional check asks for ends a read with AbortedError
// within moments, at any stage: the bytes' count, the document's building, the objects' making.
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
    QSharedPointer<Project> readFromDom(const QDomDocument& document, const QString& path,
                                        const IAbortCheck* stop = nullptr);

    Property* createProperty(const QString& tag, const Property* list) const override;
    PropertyEnumElement createEnumElem(const PropertyDescriptionEnum* description,
                                       const QString& elementName) const override;

    // Whether `start` (a file's first bytes, kStartBytes of them or the whole of a shorter file) begins
    // as a project file does: an XML declaration and comments at most, then the project's root element.
    // For telling a project apart from a file a write would replace, not for reading it.
    static bool beginsAsProject(const QByteArray& start);
    static constexpr qint64 kStartBytes = 4096;

    // Project files are a few kilobytes per model; anything far larger is not one of ours.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
    // What one project file may hold besides its Project::kMaxModelFiles model files, so that its read
    // costs in proportion to a project's, not to its bytes: an empty list item of a few bytes becomes
    // an object of some kilobytes, a node of the document some hundred bytes. A model's textures each
    // have a mapping, and a real project a few thousand of them; custom textures are added by hand.
    static constexpr qsizetype kMaxTextureFileMappings = 100000;
    static constexpr qsizetype kMaxCustomTextures = 50000;
    static constexpr qsizetype kMaxTextureTypeMappings = 10000;
    // Every element, text and comment: the lists above full, with their members and the white space
    // between them, take some 2.6 million; a node takes up to some 300 bytes of document.
    static constexpr qint64 kMaxNodes = 3000000;
    // An attribute of the document takes over a kilobyte, and a project's values are texts: only its
    // root carries two.
    static constexpr qint64 kMaxAttributes = 10000;

private:
    Project* mProject = nullptr;
};

} // namespace vx
