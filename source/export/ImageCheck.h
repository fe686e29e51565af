#pragma once

#include "export/OutputFiles.h"
#include "qel_tools/image/ImageLoader.h"

#include <QString>

namespace vx {

// Whether a file may leave through the output unchanged (copied or embedded): a texture's name comes
// from a model file anyone may have written and can name any file the user can read.
namespace ImageCheck {

// Empty when the file is an image: one the program decodes within its image budget, or a regular
// file whose header is that of an image format artists use that the program does not decode (DDS,
// KTX, OpenEXR, Radiance HDR, PowerVR, ASTC, JPEG 2000, TIFF). Else the cause, without the file's name.
// `checked` receives the version of the file that passed, which a copy then insists on: the check reads
// the file by its name, and the name may be given another file in between. The file is decoded with the
// options (a run's stop and drawing time: AbortedError and DrawingTimeSpent end the check, as they end
// any other read of the run).
QString whyNotAnImage(const QString& path, OutputFiles::FileVersion* checked = nullptr,
                      const QtUniversalImageLoader::ReadOptions& options = {});

// The cause of an image loader's error without the file's name, which the message around it gives.
QString causeOf(const QString& text, const QString& path);

} // namespace ImageCheck

} // namespace vx
