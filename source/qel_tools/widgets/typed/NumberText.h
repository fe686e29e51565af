#pragma once

#include <QString>

#include <type_traits>

namespace vx {

// The number of type T (int, unsigned int or double) a text holds; *ok tells whether it holds one.
template <class T>
T numberFromText(const QString& text, bool* ok)
{
    if constexpr (std::is_same_v<T, int>)
        return text.toInt(ok);
    else if constexpr (std::is_same_v<T, unsigned int>)
        return text.toUInt(ok);
    else
        return text.toDouble(ok);
}

} // namespace vx
