#include "geometry/DistanceTransform.h"

#include <cmath>

namespace vx {

namespace {

// The paper's constants; they decide ties between equally distant edges, so keep them exact.
constexpr double kSqrt2 = 1.4142136;
constexpr double kUnreached = 1000000.0;
constexpr double kEpsilon = 1e-3;

// One relaxation step of the sweeps: pixel i tries the edge pixel that its neighbour n points at.
// (ox, oy) is the step from n to i.
struct Sweeper
{
    const double* img;
    const double* gx;
    const double* gy;
    int w;
    short* distx;
    short* disty;
    double* dist;
    bool changed = false;

    void test(int i, int n, int ox, int oy)
    {
        const int cx = distx[n];
        const int cy = disty[n];
        const int newx = cx + ox;
        const int newy = cy + oy;
        // Offsets are 16-bit: an edge 32768 or more pixels away along an axis cannot be recorded,
        // and a wrapped offset would point outside the image.
        if (newx < -32768 || newx > 32767 || newy < -32768 || newy > 32767)
            return;
        const double candidate = distaa3(img, gx, gy, w, n, cx, cy, newx, newy);
        if (candidate < dist[i] - kEpsilon) {
            distx[i] = static_cast<short>(newx);
            disty[i] = static_cast<short>(newy);
            dist[i] = candidate;
            changed = true;
        }
    }
};

} // namespace

void computegradient(const double* img, int w, int h, double* gx, double* gy)
{
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const int k = y * w + x;
            if (img[k] > 0.0 && img[k] < 1.0) {
                double dx = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1]
                            + kSqrt2 * img[k + 1] + img[k + w + 1];
                double dy = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1]
                            + kSqrt2 * img[k + w] + img[k + w + 1];
                const double lengthSquared = dx * dx + dy * dy;
                if (lengthSquared > 0.0) {
                    const double length = std::sqrt(lengthSquared);
                    dx /= length;
                    dy /= length;
                }
                gx[k] = dx;
                gy[k] = dy;
            }
        }
    }
}

double edgedf(double gx, double gy, double a)
{
    if (gx == 0.0 || gy == 0.0)
        return 0.5 - a; // Axis-aligned edge: linear in the coverage.

    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) {
        const double t = gx;
        gx = gy;
        gy = t;
    }
    const double a1 = 0.5 * gy / gx;
    if (a < a1)
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a); // The edge cuts off a corner triangle.
    if (a < 1.0 - a1)
        return (0.5 - a) * gx; // The edge crosses two opposite sides.
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc, int xi,
               int yi)
{
    const int closest = c - xc - yc * w;
    double a = img[closest];
    if (a > 1.0)
        a = 1.0;
    if (a < 0.0)
        a = 0.0;
    if (a == 0.0)
        return kUnreached;

    const double di = std::sqrt(static_cast<double>(xi) * xi + static_cast<double>(yi) * yi);
    const double df = di == 0.0 ? edgedf(gximg[closest], gyimg[closest], a) : edgedf(xi, yi, a);
    return di + df;
}

void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist)
{
    const int count = w * h;
    for (int i = 0; i < count; ++i) {
        distx[i] = 0;
        disty[i] = 0;
        if (img[i] <= 0.0)
            dist[i] = kUnreached;
        else if (img[i] < 1.0)
            dist[i] = edgedf(gx[i], gy[i], img[i]);
        else
            dist[i] = 0.0;
    }
    if (w < 1 || h < 2)
        return;

    Sweeper s{img, gx, gy, w, distx, disty, dist};
    do {
        s.changed = false;

        // Forward pass: rows top to bottom, except the first.
        for (int y = 1; y < h; ++y) {
            int i = y * w;
            if (w == 1) {
                // A one-pixel row has no horizontal neighbours; its first and last pixel are one.
                if (dist[i] > 0.0)
                    s.test(i, i - w, 0, 1);
                continue;
            }
            if (dist[i] > 0.0) {
                s.test(i, i - w, 0, 1);
                s.test(i, i - w + 1, -1, 1);
            }
            for (++i; i < y * w + w - 1; ++i) {
                if (dist[i] > 0.0) {
                    s.test(i, i - 1, 1, 0);
                    s.test(i, i - w - 1, 1, 1);
                    s.test(i, i - w, 0, 1);
                    s.test(i, i - w + 1, -1, 1);
                }
            }
            if (dist[i] > 0.0) {
                s.test(i, i - 1, 1, 0);
                s.test(i, i - w - 1, 1, 1);
                s.test(i, i - w, 0, 1);
            }
            // Back along the row, right to left, from the next-to-last pixel.
            for (i = y * w + w - 2; i >= y * w; --i) {
                if (dist[i] > 0.0)
                    s.test(i, i + 1, -1, 0);
            }
        }

        // Backward pass: rows bottom to top, except the last.
        for (int y = h - 2; y >= 0; --y) {
            int i = y * w + w - 1;
            if (w == 1) {
                if (dist[i] > 0.0)
                    s.test(i, i + w, 0, -1);
                continue;
            }
            if (dist[i] > 0.0) {
                s.test(i, i + w, 0, -1);
                s.test(i, i + w - 1, 1, -1);
            }
            for (--i; i > y * w; --i) {
                if (dist[i] > 0.0) {
                    s.test(i, i + 1, -1, 0);
                    s.test(i, i + w + 1, -1, -1);
                    s.test(i, i + w, 0, -1);
                    s.test(i, i + w - 1, 1, -1);
                }
            }
            if (dist[i] > 0.0) {
                s.test(i, i + 1, -1, 0);
                s.test(i, i + w + 1, -1, -1);
                s.test(i, i + w, 0, -1);
            }
            // Back along the row, left to right, from the second pixel.
            for (i = y * w + 1; i <= y * w + w - 1; ++i) {
                if (dist[i] > 0.0)
                    s.test(i, i - 1, 1, 0);
            }
        }
    } while (s.changed);
}

} // namespace vx
