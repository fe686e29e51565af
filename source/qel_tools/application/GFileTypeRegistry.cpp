/*
 * Owns the document types and answers lookups by walking them from the front, so registration
 * order decides ties and the order of the filters. Registration adds to this list first and only
 * then, if asked, tells the system's file association handler. Types are tied to windows by class
 * name.
 */
#include "qel_tools/application/GFileTypeRegistry.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GFileAssociationHandler.h"
#include "qel_tools/application/GFileType.h"

#include <QObject>

namespace vx {

GFileTypeRegistry::~GFileTypeRegistry()
{
    qDeleteAll(mTypes);
}

void GFileTypeRegistry::registerType(const QString& id, QString description, const QString& extension,
                                     const QString& icon, bool readable, bool registerWithSystem, bool writable,
                                     QMetaObject windowClass)
{
    mTypes.append(new GFileType(id, description, extension, icon, readable, writable, windowClass));
    if (!registerWithSystem)
        return;
    if (GApplicationAddons* addons = GApplicationAddons::instance()) {
        if (GFileAssociationHandler* handler = addons->fileAssocHandler())
            handler->registerFileType(id, description, extension, icon, 0, true, GFileAssociationHandler::DdeOpen);
    }
}

GFileType* GFileTypeRegistry::typeForFileName(const QString& fileName)
{
    const QString name = fileName.toUpper();
    for (GFileType* type : std::as_const(mTypes)) {
        // "Plan.Vx3D" matches ".vx3d" because both sides are upper-cased; an empty extension would
        // match every name.
        if (name.endsWith(type->extension().toUpper()))
            return type;
    }
    return nullptr;
}

GFileType* GFileTypeRegistry::defaultFileType()
{
    Q_ASSERT(!mTypes.isEmpty());
    // Where assertions are compiled out, an empty list gives null here instead of an out-of-range
    // access.
    return mTypes.value(0);
}

KeyValueList<QString> GFileTypeRegistry::getReadExtensions() const
{
    KeyValueList<QString> list;
    for (const GFileType* type : mTypes) {
        if (type->isReadable())
            list.append(type->extension(), type->description());
    }
    return list;
}

KeyValueList<QString> GFileTypeRegistry::getWriteExtensions(QObject* window) const
{
    KeyValueList<QString> list;
    if (!window)
        return list;
    // The names must be equal, so a window of a derived class gets no types registered for its
    // base.
    const QString className = QString::fromUtf8(window->metaObject()->className());
    for (const GFileType* type : mTypes) {
        if (type->isWritable() && type->windowClassName() == className)
            list.append(type->extension(), type->description());
    }
    return list;
}

GFileTypeRegistry* theFileTypeRegistry()
{
    // Held by pointer, so no destructor runs at exit and the types stay valid during shutdown.
    static auto* registry = new GFileTypeRegistry;
    return registry;
}

} // namespace vx
