#pragma once

namespace vx {

class Observer;

// Something whose changes can be watched. Registration lives in the ChangeManager, so registering
// does not change the observable itself.
class Observable
{
public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable();

    void registerObserver(Observer* observer) const;
    void unregister(Observer* observer) const;
    void announceChange() const;
};

class Observer
{
public:
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    virtual ~Observer();

    virtual void observedObjectChanged(const Observable* changed) = 0;
};

} // namespace vx
