#include "packer/SearchExecutor.h"

#include <exception>

namespace vx {

// In index order whatever the caller's end: there is no one to meet.
void InlineExecutor::run(std::size_t count, const Item& item, bool)
{
    std::exception_ptr first;
    for (std::size_t index = 0; index < count; ++index) {
        if (AbandonCheck::abandoned())
            throw WorkAbandoned();
        try {
            item(index);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

SearchExecutor& SearchExecutor::inlineExecutor()
{
    static InlineExecutor executor;
    return executor;
}

} // namespace vx
