/*
 * Keeps a list of member-function checks and runs them over one value. addValidator wraps an
 * object and a method of its class in a callback whose base knows only the value type T, so one
 * vector can hold checks of unrelated classes. runValidation calls them in turn and joins their
 * states into one list.
 */
#pragma once

#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <memory>
#include <vector>

class QWidget;

namespace vx {

template <typename T>
class GPluggableValidatorCallbackBase
{
public:
    virtual ~GPluggableValidatorCallbackBase() = default;
    virtual GValidationStateList validate(QWidget* widget, T value) = 0;
};

// Calls a member function of an object of type W.
template <typename T, typename W>
class GPluggableValidatorCallback : public GPluggableValidatorCallbackBase<T>
{
public:
    using Method = GValidationStateList (W::*)(QWidget*, T);

    GPluggableValidatorCallback(W* object, Method method)
        : mObject(object)
        , mMethod(method)
    {
    }

    GValidationStateList validate(QWidget* widget, T value) override { return (mObject->*mMethod)(widget, value); }

private:
    // Not owned: the object must stay alive as long as runValidation may be called, for a
    // registered check stays in the list until the validator itself goes.
    W* mObject;
    Method mMethod;
};

// A second base of validating widgets: checks registered by the widget's users, run in the order added.
template <typename T>
class GPluggableValidator
{
public:
    GPluggableValidator() = default;
    GPluggableValidator(const GPluggableValidator&) = delete;
    GPluggableValidator& operator=(const GPluggableValidator&) = delete;
    virtual ~GPluggableValidator() = default;

    template <typename W>
    void addValidator(W* object, GValidationStateList (W::*method)(QWidget*, T))
    {
        mCallbacks.push_back(std::make_unique<GPluggableValidatorCallback<T, W>>(object, method));
    }

    GValidationStateList runValidation(QWidget* widget, T value) const
    {
        GValidationStateList states;
        // No check stops the others: after an error from the first, the second still runs. Without
        // checks the result is an empty list.
        for (const auto& callback : mCallbacks)
            states.append(callback->validate(widget, value));
        return states;
    }

private:
    std::vector<std::unique_ptr<GPluggableValidatorCallbackBase<T>>> mCallbacks;
};

} // namespace vx
