#pragma once

#include <QMetaObject>
#include <QString>

namespace vx {

class GMainWindow;

// One registered kind of document: its extension, description and the document window class that
// shows it. Set once at registration and never changed.
class GFileType
{
public:
    GFileType(const QString& identifier, const QString& description, const QString& extension, const QString& icon,
              bool readable, bool writable, const QMetaObject& windowClass);

    QString identifier() const { return mIdentifier; }
    QString description() const { return mDescription; }
    // With its leading dot, as in ".vx3d".
    QString extension() const { return mExtension; }
    QString icon() const { return mIcon; }
    bool isReadable() const { return mReadable; }
    bool isWritable() const { return mWritable; }

    // A new, hidden window of the type's class made through its invokable default constructor; null
    // when the class cannot be made that way or is no GMainWindow.
    GMainWindow* newWindow() const;
    QString windowClassName() const;

private:
    QString mIdentifier;
    QString mDescription;
    QString mExtension;
    QString mIcon;
    bool mReadable;
    bool mWritable;
    QMetaObject mWindowClass;
};

} // namespace vx
