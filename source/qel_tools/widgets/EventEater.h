#pragma once

#include <QObject>

namespace vx {

// Keeps wheel or shortcut-override events from the widget it watches: an ignored wheel event goes on to
// the parents (a scroll area scrolls), an unaccepted shortcut override runs as the window's shortcut.
class EventEater : public QObject
{
    Q_OBJECT

public:
    EventEater(QObject* watched, bool eatWheel, bool eatShortcutOverride);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mEatWheel;
    bool mEatShortcutOverride;
};

} // namespace vx
