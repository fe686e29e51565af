#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vx {

// Shows a file selected in the desktop's file manager. The path travels only as data: as a file URI in
// the FileManager1 D-Bus call, or as the folder URL handed to the desktop's URL opener when no file
// manager answers the call. Nothing here builds a command line.
class DesktopInteraction
{
public:
    // Sends the ShowItems call; true when the file manager accepted it.
    using ShowItemsCall = std::function<bool(const QDBusMessage& message)>;

    // What a reveal came to.
    enum class Reveal
    {
        Shown,         // the file manager or the desktop's opener took it
        NothingToShow, // the file and its folder are gone
        NoFileManager, // neither could be started: the caller tells the user where to look
    };

    static QString revealActionTextString();
    // Shows the file, or its folder when the file is gone; does nothing when both are gone. The parent
    // widget is not used. For NoFileManager, `cause` (when given) gets what is known of why, in a sentence.
    static Reveal revealInFinder(QWidget* parent, QString path, QString* cause = nullptr);

    // The org.freedesktop.FileManager1.ShowItems call for the given URIs.
    static QDBusMessage showItemsMessage(const QStringList& uris, const QString& startupId = QString());
    // Replaces how the call is sent (tests record it); an empty function restores the session bus.
    static void setShowItemsCall(ShowItemsCall call);
};

} // namespace vx
