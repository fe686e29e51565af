#pragma once

#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace vxtest {

// A dialog runs no loop of its own: `open` opens it, handing on the callback its answer goes to, and
// this runs the event loop (its dialogs answered as they show, ModalScript) until the answer has come.
// Empty when it did not come in time.
template <typename T>
std::optional<T> answerOf(const std::function<void(std::function<void(const T&)>)>& open, int timeoutMs = 30000)
{
    // Shared with the callback, which may still come after a wait that gave up.
    const auto answer = std::make_shared<std::optional<T>>();
    open([answer](const T& value) { *answer = value; });
    static_cast<void>(QTest::qWaitFor([&answer] { return answer->has_value(); }, timeoutMs));
    return *answer;
}

} // namespace vxtest
