#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QAction>

// The action of every menu and tool-bar command: icon hidden in menus, no special menu role, and an
// optional connection of triggered(bool) to a slot of the receiver given by its signature.
class GAction : public QAction
{
    Q_OBJECT

public:
    explicit GAction(QObject* parent);
    // The receiver is also the parent; a null slot makes no connection.
    GAction(const QString& text, QObject* receiver, const char* slot);
    GAction(const GIcon& icon, const QString& text, QObject* receiver, const char* slot);

    // A new parentless separator; the caller owns it.
    static GAction* separator();

    // The platform's keys for a standard command, or the given keys where the platform has none (the
    // Windows key scheme has no Quit, the offscreen platform no Save As).
    static QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback);

protected:
    void init(QObject* receiver, const char* slot);
};
