/*
 * Implements an integer triangle and a point test prepared from it. The sign of the doubled area
 * decides orientation, which makeClockwise corrects by swapping two vertices. TriangleCheck
 * computes its dot products, determinant and bounds once in the constructor, so each later query
 * needs only the products that involve the point. It copies the vertices, so changing the triangle
 * afterwards does not affect it.
 */
#include "geometry/Triangle.h"

#include <algorithm>

namespace vx {

QPoint Triangle::vertex(int index) const
{
    switch (index) {
    case 0:
        return mA;
    case 1:
        return mB;
    default:
        return mC;
    }
}

QLine Triangle::edge(int index) const
{
    return QLine(vertex(index), vertex((index + 1) % 3));
}

QPoint Triangle::oppositePoint(const QPoint& p, const QPoint& q) const
{
    // Compares by position, with p and q in either order: for p = b and q = a, the first vertex
    // equals q and the second equals p, which leaves c.
    if (mA != p) {
        if (mA != q)
            return mA;
        return mB == p ? mC : mB;
    }
    return mB == q ? mC : mB;
}

qint64 Triangle::areaTimes2() const
{
    // Widened to 64 bits before subtracting, so the differences cannot overflow int. For (0,0)
    // (4,0) (0,3) the sum is 4 * 3 = 12, positive and so clockwise.
    return qint64(mA.x()) * (qint64(mB.y()) - mC.y()) + qint64(mB.x()) * (qint64(mC.y()) - mA.y())
           + qint64(mC.x()) * (qint64(mA.y()) - mB.y());
}

void Triangle::makeClockwise()
{
    if (!isClockwise())
        std::swap(mB, mC);
}

void Triangle::translate(int dx, int dy)
{
    const QPoint offset(dx, dy);
    mA += offset;
    mB += offset;
    mC += offset;
}

void Triangle::rotateInBox(int angle, const QSize& box)
{
    const int a = normalizedQuarterTurn(angle);
    if (a <= 0)
        return;
    mA = rotatedPointInBox(mA, a, box);
    mB = rotatedPointInBox(mB, a, box);
    mC = rotatedPointInBox(mC, a, box);
}

QString Triangle::toString() const
{
    return QStringLiteral("Triangle(%1,%2, %3,%4, %5,%6)")
        .arg(QString::number(mA.x()), QString::number(mA.y()), QString::number(mB.x()), QString::number(mB.y()),
             QString::number(mC.x()), QString::number(mC.y()));
}

GDebug operator<<(GDebug record, const Triangle& triangle)
{
    record.nospace() << triangle.toString().toUtf8().constData();
    return record.space();
}

// The dot products read the differences set before them, so the members must stay declared in this
// order.
TriangleCheck::TriangleCheck(const QPoint& a, const QPoint& b, const QPoint& c)
    : mA(a)
    , mB(b)
    , mC(c)
    , mAcX(qint64(c.x()) - a.x())
    , mAcY(qint64(c.y()) - a.y())
    , mAbX(qint64(b.x()) - a.x())
    , mAbY(qint64(b.y()) - a.y())
    , mDotCC(mAcX * mAcX + mAcY * mAcY)
    , mDotCB(mAcX * mAbX + mAcY * mAbY)
    , mDotBB(mAbX * mAbX + mAbY * mAbY)
{
    // Equals the square of the doubled area: for (0,0) (4,0) (0,3) it is 9 * 16 - 0 = 144, and 0
    // for a degenerate triangle.
    const __int128 determinant = __int128(mDotCC) * mDotBB - __int128(mDotCB) * mDotCB;
    mSign = determinant >= 0 ? 1 : -1;
    mDenominator = determinant * mSign;
    mBounds = QRect(QPoint(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()})),
                    QPoint(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()})));
}

TriangleCheck::TriangleCheck(const Triangle& triangle)
    : TriangleCheck(triangle.vertex(0), triangle.vertex(1), triangle.vertex(2))
{
}

bool TriangleCheck::containsPoint(const QPoint& p) const
{
    const qint64 apX = qint64(p.x()) - mA.x();
    const qint64 apY = qint64(p.y()) - mA.y();
    const qint64 dotCP = mAcX * apX + mAcY * apY;
    const qint64 dotBP = mAbX * apX + mAbY * apY;
    const __int128 u = (__int128(mDotBB) * dotCP - __int128(mDotCB) * dotBP) * mSign;
    const __int128 v = (__int128(mDotCC) * dotBP - __int128(mDotCB) * dotCP) * mSign;
    // Both weights are scaled by the denominator, which avoids a division. In that triangle (1,1)
    // gives u = 48 and v = 36, and 84 <= 144 is inside; (4,3) gives 144 and 144, and 288 is
    // outside.
    return u >= 0 && v >= 0 && u + v <= mDenominator;
}

bool TriangleCheck::containsAnyPolygonPoint(const QPolygon& polygon, bool includeVertices) const
{
    for (const QPoint& p : polygon) {
        if (!includeVertices && (p == mA || p == mB || p == mC))
            continue;
        // The cheap box test spares most distant points the 128-bit products. It is also the only
        // filter for a degenerate triangle, where u, v and the denominator are all 0; false lets
        // points on the box's border through.
        if (mBounds.contains(p, false) && containsPoint(p))
            return true;
    }
    return false;
}

} // namespace vx
