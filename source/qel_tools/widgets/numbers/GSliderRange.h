#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vx {

// Maps the positions of a slider onto the values of a number field, so that a slider of fixed length
// covers small ranges finely and large ones with a coarse tail. Entry i of the table is the value at
// position i; copies share the table.
//
// Integer tables are computed in 64 bits and stored as int: within the ranges a 32-bit computation
// can hold the results are the same, beyond them they stay meaningful.
template <typename T>
class GSliderRange
{
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>, "int or double ranges only");
    // The type the table is computed in.
    using Wide = std::conditional_t<std::is_same_v<T, int>, long long, double>;

public:
    static constexpr int DefaultResolution = 10000;

    GSliderRange()
        : GSliderRange(T(1), T(100))
    {
    }

    // Linear from min to max.
    GSliderRange(T min, T max)
    {
        init(min, max, DefaultResolution);
        const int n = mResolution;
        for (int i = 0; i < n; ++i)
            mValues[i] = T(Wide(i) * (Wide(max) - min) / (n - 1) + min);
    }

    // Linear from min to middle on the first half of the positions, from middle to max on the second.
    GSliderRange(T min, T middle, T max)
    {
        init(min, max, DefaultResolution);
        const int h = mResolution / 2;
        if (mResolution < 2)
            return;
        for (int i = 0; i < h; ++i)
            mValues[i] = T(Wide(i) * (Wide(middle) - min) / (h - 1) + min);
        for (int j = 0; j < h; ++j)
            mValues[h + j] = T(Wide(j) * (Wide(max) - middle) / (h - 1) + middle);
    }

    // A fine segment rising by firstStep per 1/divisions of the slider on firstPercent of the positions,
    // a coarser one rising by secondStep on secondPercent, and a linear tail up to max on the rest.
    GSliderRange(T min, T max, T firstStep, T secondStep, int firstPercent, int secondPercent, int divisions)
    {
        init(min, max, DefaultResolution);
        const int n = mResolution;
        const int count1 = int((long long)n * firstPercent / 100);
        const int count2 = int((long long)n * secondPercent / 100);
        const int count3 = n - count1 - count2;
        int last = -1;
        if ((long long)n * firstPercent >= 100) {
            Wide span1;
            if constexpr (std::is_same_v<T, int>)
                span1 = Wide(firstPercent) * firstStep * divisions / 100;
            else
                span1 = firstPercent * (firstStep * divisions) / 100.0;
            for (int i = 0; i < count1; ++i)
                mValues[i] = T(Wide(i) * span1 / count1 + min);
            last = count1 - 1;
        }
        // The second segment continues from the end of the first; without a first segment it has no start.
        if ((long long)n * secondPercent >= 100 && count1 > 0) {
            const Wide base2 = Wide(secondStep) + mValues[count1 - 1];
            Wide span2;
            if constexpr (std::is_same_v<T, int>)
                span2 = Wide(secondPercent) * secondStep * divisions / 100;
            else
                span2 = secondPercent * (divisions * secondStep) / 100.0;
            for (int j = 0; j < count2; ++j)
                mValues[count1 + j] = T(Wide(j) * span2 / count2 + base2);
            last = count1 + count2 - 1;
        }
        if (count3 < 1)
            return;
        const Wide start = last >= 0 ? Wide(mValues[last]) : Wide(min);
        const Wide rest = Wide(max) - start;
        const Wide d = rest / count3;
        for (int k = 0; k < count3; ++k) {
            const Wide step = count3 > 1 ? Wide(k) * (rest - d) / (count3 - 1) : Wide(0);
            mValues[last + 1 + k] = T(step + (d + start));
        }
    }

    void init(T min, T max, int resolution)
    {
        mMinimum = min;
        mMaximum = max;
        mResolution = resolution;
        mValues.resize(resolution);
    }

    T min() const { return mMinimum; }
    T max() const { return mMaximum; }
    int sliderResolution() const { return mResolution; }

    // Clamped to [min, max]; the minimum wins when it exceeds the maximum or the value is not a number.
    T bound(T value) const { return qMax(mMinimum, qMin(mMaximum, value)); }

    // Positions outside the table give its nearest end.
    T valueForSliderPosition(int position) const
    {
        if (mValues.isEmpty())
            return mMinimum;
        return mValues.at(std::clamp(position, 0, int(mValues.size()) - 1));
    }

    // The first position whose value reaches the given one; the last position for values at or above
    // the last entry.
    int sliderPositionForValue(T value) const
    {
        if (mValues.isEmpty() || !(value < mValues.last()))
            return std::max(0, int(mValues.size()) - 1);
        for (int i = 0; i < mValues.size(); ++i) {
            if (!(mValues.at(i) < value))
                return i;
        }
        return int(mValues.size()) - 1;
    }

    // Both tables as text, for looking at a range in a debugger.
    QString printToDebug() const
    {
        QString values;
        QString positions;
        for (int i = 0; i < mValues.size(); ++i) {
            values += QStringLiteral("%1,").arg(mValues.at(i), 4);
            positions += QStringLiteral("%1,").arg(sliderPositionForValue(mValues.at(i)), 4);
            if ((i + 1) % 25 == 0) {
                values += QLatin1Char('\n');
                positions += QLatin1Char('\n');
            }
        }
        return values + QLatin1Char('\n') + positions;
    }

protected:
    T mMinimum = T(0);
    T mMaximum = T(0);
    int mResolution = 0;
    QList<T> mValues;
};

// Positions are min, 2·min, 4·min, ... up to the largest such multiple not above max. A minimum below 1
// is taken as 1, and the doubling stops before it would leave the int range.
class GSliderRangePOT : public GSliderRange<int>
{
public:
    GSliderRangePOT(int min, int max);
};

} // namespace vx
