#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

namespace vx {

// On X11 Qt drops the window manager's close request (the title bar's close button) for a window that a
// modal dialog blocks, so the window never learns that the user asked. This filter sees the request
// first and hands a window that its own window-modal dialog blocks a close event, which the window
// answers as it answers any close while its dialog is open (raising the dialog, or saying why it cannot
// close yet). Other windows are left to Qt.
class BlockedWindowClose : public QAbstractNativeEventFilter
{
public:
    // The atoms WM_PROTOCOLS and WM_DELETE_WINDOW of the X server.
    BlockedWindowClose(quint32 wmProtocols, quint32 wmDeleteWindow);

    // Installs one filter on the application when it runs on X11; elsewhere does nothing.
    static void installOnX11();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    quint32 mWmProtocols;
    quint32 mWmDeleteWindow;
};

} // namespace vx
