/*
 * Holds what was registered for one kind of document and uses the stored meta-object to create its
 * window or give the class name.
 */
#include "qel_tools/application/GFileType.h"

#include "qel_tools/application/GMainWindow.h"

namespace vx {

GFileType::GFileType(const QString& identifier, const QString& description, const QString& extension,
                     const QString& icon, bool readable, bool writable, const QMetaObject& windowClass)
    : mIdentifier(identifier)
    , mDescription(description)
    , mExtension(extension)
    , mIcon(icon)
    , mReadable(readable)
    , mWritable(writable)
    , mWindowClass(windowClass)
{
}

GMainWindow* GFileType::newWindow() const
{
    QObject* object = mWindowClass.newInstance();
    if (auto* window = qobject_cast<GMainWindow*>(object))
        return window;
    // An object of another class has no owner yet, so it is freed here; deleting null does
    // nothing.
    delete object;
    return nullptr;
}

QString GFileType::windowClassName() const
{
    return QString::fromUtf8(mWindowClass.className());
}

} // namespace vx
