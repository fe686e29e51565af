#pragma once

#include "platform/desktop/BlockedWindowClose.h"

#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

namespace vxtest {

// The window manager's close request for the window as X11 delivers it, through the program's filter
// alone: whether the filter passes it on to Qt (which drops it for a window a dialog blocks).
inline bool filterWmDeleteWindow(QWidget* window)
{
    constexpr quint32 kWmProtocols = 301;
    constexpr quint32 kWmDeleteWindow = 302;
    vx::BlockedWindowClose filter(kWmProtocols, kWmDeleteWindow);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(window->winId());
    request.type = kWmProtocols;
    request.data.data32[0] = kWmDeleteWindow;
    return !filter.nativeEventFilter("xcb_generic_event_t", &request, nullptr);
}

// The window manager's close of a window (its title bar's close button) as it reaches the program on
// X11: the client message goes through the program's filter first, then to Qt, which drops it for a
// window a dialog blocks. Read at once, as the program reads it among the rest of the input: what the
// filter and the window post in answer waits for the event loop (a test holds the input by doing more
// before it lets the loop run). Whoever includes this links vx_platform_desktop and Qt6::GuiPrivate.
inline void closeAsTheWindowManager(QWidget* window)
{
    filterWmDeleteWindow(window);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
}

} // namespace vxtest
