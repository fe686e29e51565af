#include "platform/desktop/BlockedWindowClose.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vx {

namespace {

quint32 internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const quint32 atom = reply ? quint32(reply->atom) : quint32(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The top-level widget of that native window when a window-modal dialog of its own blocks it; a window
// blocked by an application-modal dialog is left as Qt leaves it.
QWidget* blockedWindow(xcb_window_t id)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->internalWinId() || window->internalWinId() != WId(id))
            continue;
        const QList<QWidget*> children = window->findChildren<QWidget*>();
        for (const QWidget* child : children) {
            if (child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal)
                return window;
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace

BlockedWindowClose::BlockedWindowClose(quint32 wmProtocols, quint32 wmDeleteWindow)
    : mWmProtocols(wmProtocols)
    , mWmDeleteWindow(wmDeleteWindow)
{
}

void BlockedWindowClose::installOnX11()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    static BlockedWindowClose filter(internAtom(connection, "WM_PROTOCOLS"),
                                     internAtom(connection, "WM_DELETE_WINDOW"));
    application->installNativeEventFilter(&filter);
}

bool BlockedWindowClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != mWmProtocols || client->data.data32[0] != mWmDeleteWindow)
        return false;
    // Posted: the window may open its own boxes in answer, which must not run inside the filter. Not a
    // close event, which the window would take for a close it is to carry out at once, although the
    // dialog blocks it still (or has ended, without a close that hides and deletes the window). Qt goes on
    // to drop the request and to activate the dialog.
    if (QWidget* window = blockedWindow(client->window))
        QCoreApplication::postEvent(window, new QEvent(requestType()));
    return false;
}

QEvent::Type BlockedWindowClose::requestType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace vx
