#pragma once

#include "qel_tools/core/KeyValueList.h"

#include <QList>
#include <QMetaObject>
#include <QString>

class QObject;

namespace vx {

class GFileType;

// The kinds of document the application opens and saves, in registration order; the first one is the
// default type. Filled while the application object is built, only read afterwards. GUI thread only.
class GFileTypeRegistry
{
public:
    GFileTypeRegistry() = default;
    ~GFileTypeRegistry();
    GFileTypeRegistry(const GFileTypeRegistry&) = delete;
    GFileTypeRegistry& operator=(const GFileTypeRegistry&) = delete;

    // The window class derives from GMainWindow and has a Q_INVOKABLE constructor without arguments.
    void registerType(const QString& id, QString description, const QString& extension, const QString& icon,
                      bool readable, bool registerWithSystem, bool writable, QMetaObject windowClass);

    // The first type whose extension ends the name, ignoring letter case; null when none does.
    GFileType* typeForFileName(const QString& fileName);
    // The first registered type; the registry must not be empty.
    GFileType* defaultFileType();

    // (extension, description) of every readable type: the Open command's filters.
    KeyValueList<QString> getReadExtensions() const;
    // (extension, description) of every writable type shown in windows of the class of window.
    KeyValueList<QString> getWriteExtensions(QObject* window) const;

    const QList<GFileType*>& fileTypes() const { return mTypes; }

private:
    QList<GFileType*> mTypes;
};

// The process-wide registry, created empty on first use and never destroyed.
GFileTypeRegistry* theFileTypeRegistry();

} // namespace vx
