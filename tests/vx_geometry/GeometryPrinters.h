#pragma once

#include <QLine>
#include <QPoint>

#include <ostream>

// Readable failure messages for Qt's point types (found by GoogleTest through argument-dependent lookup).
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << "," << p.y() << ")";
}

inline void PrintTo(const QLine& l, std::ostream* os)
{
    *os << "(" << l.x1() << "," << l.y1() << ")-(" << l.x2() << "," << l.y2() << ")";
}
