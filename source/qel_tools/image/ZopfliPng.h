#pragma once

#include <QByteArray>

namespace vx {

namespace QtUniversalImageLoader {

// Recompresses a PNG losslessly with ZopfliPNG at a PNG optimisation level of 2 or above (2: no
// filtering and fast deflate; 3: automatic filter choice, fast deflate; 4 to 7: Zopfli with 3, 6, 9, 12
// iterations (1 to 4 for large images); 8 and above: Zopfli's defaults, 15 and 5). The "pHYs" chunk is
// kept; with keepColorType the colour type and bit depth of the input are kept (a palette image stays
// a palette image). Returns 0 and the result, or ZopfliPNG's non-zero error code.
int recompressPng(const QByteArray& png, int level, bool keepColorType, QByteArray& result);

} // namespace QtUniversalImageLoader

} // namespace vx
