#pragma once

namespace vx {

// Anti-aliased Euclidean distance transform, third variant ("edtaa3") of
// S. Gustavson and R. Strand, "Anti-aliased Euclidean distance transform",
// Pattern Recognition Letters 32 (2011) 252-257. The function names are the paper's.
//
// Images are row-major arrays of doubles (index y * w + x) holding coverage in 0..1:
// 1 inside the object, 0 outside, in between on anti-aliased edges.

// Fills gx and gy with the normalised edge direction at every pixel of partial coverage
// (0 < a < 1) that is not in the outermost row or column; other pixels are left as they are.
void computegradient(const double* img, int w, int h, double* gx, double* gy);

// Distance from a pixel's centre to the edge through it, for coverage a and edge normal (gx, gy).
double edgedf(double gx, double gy, double a);

// Distance estimate for a pixel whose offset to its edge pixel would be (xi, yi), the edge pixel
// being the one that neighbour c's offset (xc, yc) points at (index c - xc - yc * w).
double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc, int xi,
               int yi);

// The transform: distx/disty receive each pixel's offset to its nearest edge pixel, dist the
// distance in pixels (0 inside the object, 1000000 where no edge was reached). Offsets are 16-bit:
// an edge 32768 or more pixels away along an axis is not propagated.
void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist);

} // namespace vx
