/*
 * Builds a small document for the form tests: a project with one preset type, a collection holding
 * two shared presets of it, and a reference description pointing at that type. Tests fetch presets
 * by name through the collection and reach a preset's width through widthOf, for a preset or for
 * whatever a reference currently holds.
 */
#pragma once

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyPreset.h"

using namespace vx;

namespace formtest {

// A "style" preset type (a width and a label) with two shared presets, "thin" (1) and "thick" (5).
struct StyleDocument
{
    // The type gets its members before addShared builds presets from it, because widthOf looks the
    // width up by name in the preset's data. Nothing here goes through the undo stack.
    StyleDocument()
    {
        style.addProperty(
            new PropertyDescriptionInt(QStringLiteral("width"), QStringLiteral("Width"), QString(), 0, 100));
        style.addProperty(new PropertyDescriptionString(QStringLiteral("label"), QStringLiteral("Label"), QString()));
        collection = new PropertyPresetCollection(&project, &style);
        project.presetCollections()->addWithoutUndo(collection);
        addShared(QStringLiteral("thin"), 1);
        addShared(QStringLiteral("thick"), 5);
    }

    void addShared(const QString& name, int width)
    {
        auto* preset = new PropertyPreset(&project, &style);
        preset->name()->setValueWithoutUndoAndAnnounceChange(name);
        widthOf(preset)->setValueWithoutUndoAndAnnounceChange(width);
        collection->addWithoutUndo(preset);
    }
    QSharedPointer<PropertyPreset> shared(const QString& name) const { return collection->preset(name); }
    static PropertyInt* widthOf(const PropertyPreset* preset)
    {
        return preset->data()->property<PropertyInt>(QStringLiteral("width"));
    }
    static PropertyInt* widthOf(const PropertyReference& reference) { return widthOf(reference.value().data()); }

    GProject project{QStringLiteral("doc")};
    // Declared before the reference description, which is given its address.
    PropertyDescriptionPreset style{QStringLiteral("style"), QString()};
    PropertyDescriptionReference line{&style, QStringLiteral("line"), QStringLiteral("Line"),
                                      QStringLiteral("Line style")};
    PropertyPresetCollection* collection = nullptr;
};

} // namespace formtest
