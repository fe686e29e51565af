#pragma once

#include "geometry/StepCounter.h"
#include "qel_tools/core/IAbortCheck.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace vx {

// A stable sort of millions of items that asks the abort check (may be null; AbortedError) between its
// steps: runs of kRun items sorted apart, then merged pairwise into a second vector and back, a question
// every kRun items moved. The last merges hold every item, so they too are cut into such steps rather than
// made in one call.
template <typename T, typename Less>
void sortInSteps(std::vector<T>& items, Less less, const IAbortCheck* abortCheck)
{
    constexpr size_t kRun = 65536;
    const size_t n = items.size();
    const auto at = [&items](size_t i) { return items.begin() + std::ptrdiff_t(i); };
    for (size_t start = 0; start < n; start += kRun) {
        throwIfAborted(abortCheck);
        std::stable_sort(at(start), at(std::min(n, start + kRun)), less);
    }
    if (n <= kRun)
        return;
    std::vector<T> merged;
    merged.reserve(n);
    StepCounter moved(abortCheck, kRun);
    const auto moveOut = [&](T& item) {
        merged.push_back(std::move(item));
        moved.count();
    };
    for (size_t width = kRun; width < n; width *= 2) {
        merged.clear();
        for (size_t start = 0; start < n; start += 2 * width) {
            size_t a = start;
            const size_t aEnd = std::min(n, start + width);
            size_t b = aEnd;
            const size_t bEnd = std::min(n, start + 2 * width);
            // On equal items the first run's go first, which keeps the sort stable.
            while (a < aEnd && b < bEnd)
                moveOut(less(items[b], items[a]) ? items[b++] : items[a++]);
            for (; a < aEnd; ++a)
                moveOut(items[a]);
            for (; b < bEnd; ++b)
                moveOut(items[b]);
        }
        items.swap(merged);
    }
}

} // namespace vx
