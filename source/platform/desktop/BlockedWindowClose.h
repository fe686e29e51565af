#pragma once

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QtGlobal>

namespace vx {

// On X11 Qt drops the window manager's close request (the title bar's close button) for a window that a
// modal dialog blocks, so the window never learns that the user asked. This filter sees the request
// first and posts a window that its own window-modal dialog blocks an event of requestType(): the user
// asked to close the window, which a window that handles it carries out as a whole close once its dialog
// has ended (QWidget::close, asking about unsaved work). A window that does not handle it stays, as Qt
// leaves it. Other windows are left to Qt.
class BlockedWindowClose : public QAbstractNativeEventFilter
{
public:
    // The atoms WM_PROTOCOLS and WM_DELETE_WINDOW of the X server.
    BlockedWindowClose(quint32 wmProtocols, quint32 wmDeleteWindow);

    // Installs one filter on the application when it runs on X11; elsewhere does nothing.
    static void installOnX11();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The type of the event a blocked window is posted for the window system's close.
    static QEvent::Type requestType();

private:
    quint32 mWmProtocols;
    quint32 mWmDeleteWindow;
};

} // namespace vx
