#pragma once

#include "qel_tools/core/Error.h"
#include "qel_tools/property/Observable.h"

#include <QList>
#include <QString>

#include <type_traits>

using namespace vx;

// Counts the announcements an observer receives, in order.
class AnnouncementLog : public Observer
{
public:
    AnnouncementLog() = default;
    explicit AnnouncementLog(const QList<const Observable*>& observed)
    {
        for (const Observable* o : observed)
            o->registerObserver(this);
    }
    void observedObjectChanged(const Observable* changed) override { received.append(changed); }
    int count() const { return int(received.size()); }

    QList<const Observable*> received;
};

// The text of the Error that f throws, when it is of kind E; otherwise a text that says what happened.
template <class E, class F>
QString errorText(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        if constexpr (std::is_same_v<E, Error>)
            return e.toString();
        else if (dynamic_cast<const E*>(&e))
            return e.toString();
        return QStringLiteral("wrong kind: ") + e.toString();
    }
    return QStringLiteral("no error");
}
