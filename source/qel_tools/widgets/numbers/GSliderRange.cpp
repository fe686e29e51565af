/*
 * Fills a slider table by doubling from the minimum: 3 to 20 gives 3, 6, 12, so three positions.
 */
#include "qel_tools/widgets/numbers/GSliderRange.h"

#include <limits>

namespace vx {

GSliderRangePOT::GSliderRangePOT(int min, int max)
{
    const int first = std::max(1, min);
    QList<int> powers;
    for (long long value = first; value <= max && value <= std::numeric_limits<int>::max(); value *= 2)
        powers.append(int(value));
    init(first, max, int(powers.size()));
    mValues = powers;
}

} // namespace vx
