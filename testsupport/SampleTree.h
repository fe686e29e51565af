#pragma once

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyXMLReader.h"
#include "qel_tools/property/PropertyXMLWriter.h"

#include <QHash>

namespace vx {
class PropertyDescriptionPreset;
}

using namespace vx;

// A document that uses every kind of property, with the factory and blob store its XML form needs.
// Shared by the XML tests and the fuzz target of the reader.
namespace sample {

const PropertyDescriptionPreset* styleType();

// Members: every leaf kind, an enum, a byte array, a reference to a "style" preset, a nested struct
// and a list of "item" structs (each holding a label and a list of ints).
class Project : public GProject
{
public:
    Project();
};

// Fills the project with distinctive values, a shared "style" preset named "thin" referenced by
// the project, and two list items.
void fill(Project& project);

class BlobStore : public PropertySerializer
{
public:
    void saveBinaryLargeObject(const QString& id, const QByteArray& data) override { blobs.insert(id, data); }
    QHash<QString, QByteArray> blobs;
};

class Factory : public PropertyFactory
{
public:
    Factory(GProject* project, const BlobStore* store)
        : mProject(project)
        , mStore(store)
    {
    }
    Property* createProperty(const QString& tag, const Property* list) const override;
    PropertyEnumElement createEnumElem(const PropertyDescriptionEnum* description,
                                       const QString& elementName) const override;
    PropertyPreset* createPreset(const QString& typeName) const override;
    QByteArray loadBinaryLargeObject(const QString& id) const override { return mStore->blobs.value(id); }

private:
    GProject* mProject;
    const BlobStore* mStore;
};

} // namespace sample
