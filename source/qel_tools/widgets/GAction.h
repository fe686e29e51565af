#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QAction>

#include <cstddef>
#include <type_traits>

namespace vx {

// The action of every menu and tool-bar command: icon hidden in menus, no special menu role, and an
// optional connection of triggered(bool) to a member function of the receiver.
class GAction : public QAction
{
    Q_OBJECT

public:
    explicit GAction(QObject* parent);
    // The receiver is also the parent; no connection is made.
    GAction(const QString& text, QObject* receiver, std::nullptr_t = nullptr);
    GAction(const GIcon& icon, const QString& text, QObject* receiver, std::nullptr_t = nullptr);
    // The receiver is also the parent; triggered(bool) calls the slot.
    template <class Receiver, class Slot, class = std::enable_if_t<!std::is_null_pointer_v<Slot>>>
    GAction(const QString& text, Receiver* receiver, Slot slot)
        : GAction(text, receiver)
    {
        connect(this, &QAction::triggered, receiver, slot);
    }
    template <class Receiver, class Slot, class = std::enable_if_t<!std::is_null_pointer_v<Slot>>>
    GAction(const GIcon& icon, const QString& text, Receiver* receiver, Slot slot)
        : GAction(icon, text, receiver)
    {
        connect(this, &QAction::triggered, receiver, slot);
    }

    // A new parentless separator; the caller owns it.
    static GAction* separator();

    // The platform's keys for a standard command, or the given keys where the platform has none (the
    // Windows key scheme has no Quit, the offscreen platform no Save As).
    static QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback);

protected:
    void init();
};

} // namespace vx
