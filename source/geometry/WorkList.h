#pragma once

#include "qel_tools/core/Error.h"

#include <QList>
#include <QtGlobal>

#include <new>

namespace vx {

namespace geometry_detail {

// No machine we run on can hand out a single block of a terabyte, and the sanitizer allocators
// abort on such requests instead of failing them, so larger requests fail here up front.
constexpr qint64 kMaxWorkListBytes = qint64(1) << 40;

// A list of `count` value-initialised (zero) elements, or OutOfMemoryError when it cannot be had.
template <typename T>
QList<T> allocateWorkList(qint64 count)
{
    if (count < 0 || count > kMaxWorkListBytes / qint64(sizeof(T)))
        throw OutOfMemoryError();
    QList<T> list;
    try {
        list.resize(qsizetype(count));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    if (count > 0 && list.constData() == nullptr)
        throw OutOfMemoryError();
    return list;
}

} // namespace geometry_detail

} // namespace vx
