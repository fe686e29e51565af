#pragma once

#include <QString>

namespace vx {

// Whether a file may leave through the output unchanged (copied or embedded): a texture's name comes
// from a model file anyone may have written and can name any file the user can read.
namespace ImageCheck {

// Empty when the file is an image: one the program decodes within its image budget, or a regular
// file whose header is that of an image format artists use that the program does not decode (DDS,
// KTX, OpenEXR, Radiance HDR, PowerVR, ASTC, JPEG 2000, TIFF). Else the cause, without the file's name.
QString whyNotAnImage(const QString& path);

} // namespace ImageCheck

} // namespace vx
