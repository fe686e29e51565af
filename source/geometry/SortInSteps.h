#pragma once

#include "qel_tools/core/IAbortCheck.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vx {

// A stable sort of millions of items that asks the abort check (may be null; AbortedError) between its
// steps: runs of kRun items sorted apart, then merged pairwise.
template <typename T, typename Less>
void sortInSteps(std::vector<T>& items, Less less, const IAbortCheck* abortCheck)
{
    constexpr size_t kRun = 262144;
    const size_t n = items.size();
    const auto at = [&items](size_t i) { return items.begin() + std::ptrdiff_t(i); };
    for (size_t start = 0; start < n; start += kRun) {
        throwIfAborted(abortCheck);
        std::stable_sort(at(start), at(std::min(n, start + kRun)), less);
    }
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t start = 0; start + width < n; start += 2 * width) {
            throwIfAborted(abortCheck);
            std::inplace_merge(at(start), at(start + width), at(std::min(n, start + 2 * width)), less);
        }
    }
}

} // namespace vx
