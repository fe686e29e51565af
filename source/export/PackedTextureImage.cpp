#include "export/PackedTextureImage.h"

#include "export/ImageCheck.h"
#include "export/OutputFiles.h"
#include "export/PackedSheet.h"
#include "geometry/ShapePlacement.h"
#include "model/project/OutputSettings.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/GQImageEnhancements.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/image/ImageLoader.h"
#include "shapes/PolyShape.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

namespace {

const QRgb kNormalMapBackground = 0x007F7FFF; // red 127, green 127, blue 255, alpha 0
constexpr QLatin1String kNormalMapType("NormalMap");
// Rows of an atlas or a shape worked on between two questions to the abort check: a few milliseconds.
constexpr int kRowsPerStopCheck = 256;
// The shares of an atlas's time that its steps take, as measured on 8192-pixel atlases of noisy
// textures written as PNG: clearing it, copying the shapes (half of it reading each texture),
// extruding them, and the rest, the encoding.
constexpr double kBlankShare = 0.05;
constexpr double kCopyShare = 0.05;
constexpr double kFillShare = 0.02;

QImage asArgb32(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Columns first to last of each row of an image as ARGB32. A texture in another format (one bit,
// grey, a palette) is converted a row at a time as it is read, and only the columns a shape reads: a
// whole working copy of a large texture would take several times its decoded size. RGB32 is stored
// as ARGB32 with opaque alpha and is read as it is.
class ArgbRows
{
public:
    ArgbRows(const QImage& image, int first, int last)
        : mImage(image)
        , mDirect(image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        , mFirst(first)
        , mLast(last)
    {
    }

    // The row's pixel at column first.
    const QRgb* row(int y)
    {
        if (mDirect)
            return reinterpret_cast<const QRgb*>(mImage.constScanLine(y)) + mFirst;
        if (y != mRowIndex) {
            mRow = mImage.copy(mFirst, y, mLast - mFirst + 1, 1).convertToFormat(QImage::Format_ARGB32);
            if (mRow.isNull())
                throw OutOfMemoryError();
            mRowIndex = y;
        }
        return reinterpret_cast<const QRgb*>(mRow.constScanLine(0));
    }

private:
    const QImage& mImage;
    bool mDirect;
    int mFirst;
    int mLast;
    QImage mRow;
    int mRowIndex = -1;
};

// A cleared image, cleared a band at a time: the system makes the pages of an atlas of 8192 pixels as
// they are first written, which takes a second or more on a busy machine. Asks the abort check between
// the bands and tells `cleared` the share done.
QImage blankImage(const QSize& size, QImage::Format format, const IAbortCheck* abortCheck,
                  const std::function<void(double)>& cleared)
{
    QImage image(size, format);
    if (image.isNull() && !size.isEmpty())
        throw OutOfMemoryError();
    for (int y = 0; y < image.height(); y += kRowsPerStopCheck) {
        throwIfAborted(abortCheck);
        const int rows = std::min(kRowsPerStopCheck, image.height() - y);
        std::memset(image.scanLine(y), 0, size_t(image.bytesPerLine()) * size_t(rows));
        if (cleared)
            cleared(double(y + rows) / double(image.height()));
    }
    return image;
}

} // namespace

PackedTextureImage::PackedTextureImage(const TextureTypeSizeRatio& typeAndSize, const IAbortCheck* abortCheck,
                                       std::function<void(double share)> progress)
    : mTypeAndSize(typeAndSize)
    , mAbortCheck(abortCheck)
    , mProgress(std::move(progress))
{
    // The texture has four fifths of the bytes to clear.
    mTexture = blankImage(typeAndSize.size(), QImage::Format_ARGB32, mAbortCheck,
                          [this](double share) { reportProgress(kBlankShare * 0.8 * share); });
    // Only its alpha is ever read: a quarter of the memory of a second ARGB32 atlas.
    mCoverage = blankImage(typeAndSize.size(), QImage::Format_Alpha8, mAbortCheck,
                           [this](double share) { reportProgress(kBlankShare * (0.8 + 0.2 * share)); });
}

void PackedTextureImage::copyShapeImages(const PolygonSetPtr& polygonSet, const QList<ShapePlacement>& placements)
{
    const TextureSet textureSet = polygonSet->textureSet();
    const int index = textureSet.indexOf(mTypeAndSize.type());
    if (index < 0)
        return;
    const QString fileName = textureSet.files().at(index).fileName();
    QtUniversalImageLoader::ReadOptions options;
    options.abortCheck = mAbortCheck;
    options.drawings = mDrawings;
    const QImage source = ImageCache::loadImage(fileName, options);
    if (source.isNull()) {
        // Drawn again, a drawing may fail where it passed before (it stalled this time).
        const QString cause = ImageCheck::causeOf(ImageCache::failure(fileName), fileName);
        throw Error(QStringLiteral("Failed to load texture file: ") + GraphicsModelFileFbx::shownTextureName(fileName)
                    + (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QLatin1Char(')')));
    }
    const double shareOfSet = mSetShares.second - mSetShares.first;
    reportProgress(mSetShares.first + shareOfSet / 2);

    const QSize atlas = mTypeAndSize.size();
    const QList<PolyShape> shapes = polygonSet->polyShapes();
    const qsizetype count = std::min(placements.size(), shapes.size());
    mCopiedTranslucent = false;
    for (qsizetype k = 0; k < count; ++k) {
        throwIfAborted(mAbortCheck);
        const ShapePlacement& placement = placements.at(k);
        const QPoint position(qRound(placement.uOffset() * atlas.width()),
                              qRound(placement.vOffset() * atlas.height()));
        QRect rect;
        const QImage mask = copyMaskedImage(source, shapes.at(k), position, placement.angle(), rect);
        // The faces move with the shape whatever it copies: a texel of one that the mask leaves out
        // would be lost from the atlas without a word.
        if (const auto leftOut = shapes.at(k).texelLeftOut(mask, rect, source.size(), mAbortCheck))
            throw Error(leftOutText(*leftOut, fileName));
        reportProgress(mSetShares.first + shareOfSet * (0.5 + 0.5 * double(k + 1) / double(count)));
    }
    if (mCopiedTranslucent && !mTranslucentTextures.contains(fileName))
        mTranslucentTextures.append(fileName);
    if (!mSourceTransparency)
        mSourceTransparency = hasTransparentPixels(source);
}

void PackedTextureImage::copyShapeImages(const PackedTextureSet& sheet)
{
    const QList<PolygonSetPtr> sets = PackedSheet::polygonSets(sheet);
    for (qsizetype i = 0; i < sets.size(); ++i) {
        mSetShares = {kBlankShare + kCopyShare * double(i) / double(sets.size()),
                      kBlankShare + kCopyShare * double(i + 1) / double(sets.size())};
        copyShapeImages(sets.at(i), sheet.placement(sets.at(i)));
    }
    mSetShares = {};
}

void PackedTextureImage::reportProgress(double share) const
{
    if (mProgress)
        mProgress(share);
}

void PackedTextureImage::copyShapeImage(const QImage& source, const PolyShape& shape, const QPoint& position, int angle)
{
    QRect rect;
    copyMaskedImage(source, shape, position, angle, rect);
}

QImage PackedTextureImage::copyMaskedImage(const QImage& source, const PolyShape& shape, const QPoint& position,
                                           int angle, QRect& rect)
{
    const QImage mask = shape.drawMask(source.size(), false, rect, mAbortCheck);
    if (mask.isNull())
        return mask;
    throwIfAborted(mAbortCheck);
    paintImageOnImage(mask, QPoint(0, 0), mask, mCoverage, rect.topLeft(), angle, position, mAbortCheck);
    paintImageOnImage(source, rect.topLeft(), mask, mTexture, rect.topLeft(), angle, position, mAbortCheck,
                      &mCopiedTranslucent);
    return mask;
}

QString PackedTextureImage::leftOutText(const PolyShape::LeftOutTexel& leftOut, const QString& fileName)
{
    const Mesh* mesh = leftOut.list->mesh();
    const GraphicsModelFile* model = leftOut.list->modelFile();
    return QStringLiteral("Failed to copy every texel of face %1 of mesh '%2' in %3 from texture file %4: texel "
                          "(%5, %6) lies outside the shape that moves the face")
        .arg(QString::number(leftOut.list->meshPolygonIndex(leftOut.face)), mesh ? mesh->name() : QString(),
             model ? TerminalText::shownName(model->filename(false)) : QString(),
             GraphicsModelFileFbx::shownTextureName(fileName), QString::number(leftOut.texel.x()),
             QString::number(leftOut.texel.y()));
}

void PackedTextureImage::paintImageOnImage(const QImage& source, const QPoint& sourceOffset, const QImage& mask,
                                           QImage& target, const QPoint& origin, int angle, const QPoint& position,
                                           const IAbortCheck* abortCheck, bool* translucent)
{
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return;
    if (source.isNull() || mask.isNull() || target.isNull())
        return;
    const QImage alpha = mask.format() == QImage::Format_Alpha8 ? mask : mask.convertToFormat(QImage::Format_Alpha8);
    // An alpha mask painted onto itself reads as black with the mask's alpha, as QImage::pixel gives it.
    const bool sourceIsAlpha = source.format() == QImage::Format_Alpha8;
    const int firstColumn = std::clamp(sourceOffset.x(), 0, source.width() - 1);
    const int lastColumn = std::clamp(sourceOffset.x() + alpha.width() - 1, 0, source.width() - 1);
    ArgbRows rows(source, firstColumn, lastColumn);
    const bool targetIsAlpha = target.format() == QImage::Format_Alpha8;
    if (!targetIsAlpha && target.format() != QImage::Format_ARGB32 && target.format() != QImage::Format_RGB32)
        target = target.convertToFormat(QImage::Format_ARGB32);

    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int targetWidth = target.width();
    const int targetHeight = target.height();
    // Every painted pixel ANDed together: its alpha is below 255 once one of them is not opaque, at the cost
    // of one instruction a pixel.
    QRgb painted = ~QRgb(0);
    for (int my = 0; my < alpha.height(); ++my) {
        if (my % kRowsPerStopCheck == 0)
            throwIfAborted(abortCheck);
        const uchar* maskLine = alpha.constScanLine(my);
        const int cy = std::clamp(sourceOffset.y() + my, 0, sourceHeight - 1);
        const uchar* alphaLine = sourceIsAlpha ? source.constScanLine(cy) : nullptr;
        const QRgb* sourceLine = sourceIsAlpha ? nullptr : rows.row(cy);
        const int sy = origin.y() + my;
        for (int mx = 0; mx < alpha.width(); ++mx) {
            if (maskLine[mx] == 0)
                continue;
            const int cx = std::clamp(sourceOffset.x() + mx, 0, sourceWidth - 1);
            const QRgb value = sourceIsAlpha ? qRgba(0, 0, 0, alphaLine[cx]) : sourceLine[cx - firstColumn];
            const int sx = origin.x() + mx;
            int tx = 0;
            int ty = 0;
            switch (angle) {
            case 0:
                tx = position.x() + sx;
                ty = position.y() + sy;
                break;
            case 90:
                tx = position.x() - sy - 1;
                ty = position.y() + sx;
                break;
            case 180:
                tx = position.x() - sx - 1;
                ty = position.y() - sy - 1;
                break;
            default:
                tx = position.x() + sy;
                ty = position.y() - sx - 1;
                break;
            }
            if (tx < 0 || ty < 0 || tx >= targetWidth || ty >= targetHeight)
                continue;
            painted &= value;
            if (targetIsAlpha)
                target.scanLine(ty)[tx] = uchar(qAlpha(value));
            else
                reinterpret_cast<QRgb*>(target.scanLine(ty))[tx] = value;
        }
    }
    if (translucent && qAlpha(painted) < 255)
        *translucent = true;
}

bool PackedTextureImage::hasTransparentPixels(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    ArgbRows rows(image, 0, image.width() - 1);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = rows.row(y);
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 255)
                return true;
        }
    }
    return false;
}

void PackedTextureImage::postprocessTexture(const OutputSettings* settings)
{
    // Half the gap between shapes, in this type's pixels: neighbouring shapes extrude into the gap
    // from both sides and meet in its middle.
    const int radius = int(std::ceil(mTypeAndSize.sizeRatio() * (settings->meshDistance() * 0.5)));
    setTransparencyColor();
    // Without transparency in the sources the filled atlas replaces the atlas, so it is filled and
    // converted in place rather than in copies of an image that may take a GiB.
    if (radius != 0 && !mSourceTransparency) {
        mTexture = GQImageEnhancements::transparencyFill(std::move(mTexture), GQImageEnhancements::ARGB8888,
                                                         uint(radius), mAbortCheck);
    } else if (radius != 0) {
        copyExtrudedPixelsToTexture(GQImageEnhancements::transparencyFill(
            mTexture.copy(), GQImageEnhancements::ARGB8888, uint(radius), mAbortCheck));
    }
    throwIfAborted(mAbortCheck);
    if (!mSourceTransparency)
        mTexture = std::move(mTexture).convertToFormat(QImage::Format_RGB32);
    reportProgress(kBlankShare + kCopyShare + kFillShare);
}

void PackedTextureImage::setTransparencyColor()
{
    const QRgb background = mTypeAndSize.type() == kNormalMapType ? kNormalMapBackground : QRgb(0);
    for (int y = 0; y < mTexture.height(); ++y) {
        if (y % kRowsPerStopCheck == 0)
            throwIfAborted(mAbortCheck);
        QRgb* line = reinterpret_cast<QRgb*>(mTexture.scanLine(y));
        const uchar* covered = mCoverage.constScanLine(y);
        for (int x = 0; x < mTexture.width(); ++x) {
            if (qAlpha(line[x]) == 0 && covered[x] == 0)
                line[x] = background;
        }
    }
}

void PackedTextureImage::copyExtrudedPixelsToTexture(const QImage& filled)
{
    const QImage source = asArgb32(filled);
    const int width = std::min(mTexture.width(), source.width());
    const int height = std::min(mTexture.height(), source.height());
    for (int y = 0; y < height; ++y) {
        if (y % kRowsPerStopCheck == 0)
            throwIfAborted(mAbortCheck);
        QRgb* line = reinterpret_cast<QRgb*>(mTexture.scanLine(y));
        const QRgb* fill = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const uchar* covered = mCoverage.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (covered[x] == 0)
                line[x] = fill[x];
        }
    }
}

void PackedTextureImage::saveTexture(const QString& path, const OutputSettings* settings)
{
    saveTexture(-1, path, settings);
}

void PackedTextureImage::saveTexture(int descriptor, const QString& path, const OutputSettings* settings)
{
    postprocessTexture(settings);
    const QString format = settings->imageFormat();
    const unsigned int quality = format == QLatin1String("jpeg") ? unsigned(settings->imageQuality()) : 100u;
    QString reason;
    const auto encoded = [this](double share) {
        const double before = kBlankShare + kCopyShare + kFillShare;
        reportProgress(before + (1.0 - before) * share);
    };
    const bool written = descriptor >= 0
                             ? OutputFiles::writeImage(mTexture, descriptor, path, format, quality, &reason,
                                                       mAbortCheck, encoded)
                             : OutputFiles::writeImage(mTexture, path, format, quality, &reason, mAbortCheck, encoded);
    if (!written)
        throw FileError(QStringLiteral("Failed to save texture file: ") + reason, path, -1);
}

} // namespace vx
