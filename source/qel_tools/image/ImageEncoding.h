#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace vx {

class Error;
class IAbortCheck;

namespace QtUniversalImageLoader {

// What the encoders that work a row at a time (PNG, JPEG, TIFF, TGA) share.

// Told the share of an image encoded so far, from 0 to 1, as its rows are encoded.
using EncodeProgress = std::function<void(double share)>;

// The Error of an encode that failed: "`fileName`: Failed to write file: " and the reason.
Error encodeFailure(const QString& fileName, const char* reason);
Error encodeFailure(const QString& fileName, const QString& reason);

// Before an encode: throws encodeFailure for a null image, AbortedError once the check (may be null)
// answers.
void checkBeforeEncode(const QImage& image, const QString& fileName, const IAbortCheck* abortCheck);

} // namespace QtUniversalImageLoader

} // namespace vx
