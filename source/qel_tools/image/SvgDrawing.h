#pragma once

#include "qel_tools/core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QSvgRenderer;

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// A drawing (SVG) used as a texture comes from a stranger like any other, and Qt's renderer would
// read every file its <image> elements name (a pipe among them, which blocks for good) and draw
// whatever it is asked to. Before the renderer sees a drawing, its XML is checked here: it may read
// nothing but its own bytes and draw no more than these bounds.

// The elements a drawing may draw, each reuse (<use>) counted with all it draws again.
constexpr qint64 kMaxDrawingElements = 100000;
// How deep elements may nest, reuses included (the renderer draws them recursively).
constexpr int kMaxDrawingDepth = 256;
// The pixels a drawing's shapes may cover in all, each shape counted with its box on the canvas:
// 256 times a 4096 x 4096 canvas, a few seconds of drawing.
constexpr qint64 kMaxDrawingPaintedPixels = qint64(256) * 4096 * 4096;
// The XML text of a drawing, after a compressed one (svgz) is inflated.
constexpr qint64 kMaxDrawingTextBytes = qint64(32) << 20;
// The renderer tests every selector of every style rule against each element after the sheet (up its
// ancestors for "a b" and "a > b") and applies the declarations of the rules that match: counted as
// simple selectors, ancestor steps and declarations, at most this many, about a second of work.
constexpr qint64 kMaxDrawingStyleTests = 8000000;
// The stops of one gradient, its own and those it inherits: the renderer adds each stop at a cost
// that grows with the stops already there.
constexpr int kMaxGradientStops = 1024;

// The drawing's XML text, inflated when it is compressed, once it is known to refer to nothing
// outside itself (no href other than a fragment "#id", or data: for an <image>; no style sheet, no
// XML entities), to embed no drawing that does and no more than 64 MiB of decoded images, and to
// stay within the bounds above that its text shows; Qt's renderer never sees it here. Throws Error
// "<failure><cause>" otherwise; failure names the file. Once `stop` answers (it is asked every few
// milliseconds), the check ends with AbortedError. What the renderer then spends on the drawing,
// which reuse can hide from any count of its text, is bounded by drawing it in a process of its own
// (DrawingProcess.h).
QByteArray checkedDrawing(const QByteArray& bytes, const QString& failure, const IAbortCheck* stop = nullptr);

// A drawing that passed the checks, with the renderer that loaded it to count its paint.
struct CheckedDrawing
{
    QByteArray text;
    // Null when Qt's renderer cannot read the text or its size is empty or past the drawing's budget;
    // Qt's image reader then says why.
    std::shared_ptr<QSvgRenderer> renderer;
    QSize size;
    qint64 paintedPixels = 0;
};

// The cause of a refusal of a drawing that paints that many pixels, past kMaxDrawingPaintedPixels.
QString overPaintCause(qint64 paintedPixels);

// checkDrawing's refusal of a drawing that paints more than kMaxDrawingPaintedPixels.
class DrawingPaintsTooMuch : public Error
{
public:
    DrawingPaintsTooMuch(const QString& text, qint64 paintedPixels)
        : Error(text)
        , mPaintedPixels(paintedPixels)
    {
    }
    qint64 paintedPixels() const { return mPaintedPixels; }

private:
    qint64 mPaintedPixels;
};

// As checkedDrawing, and the painted pixels counted by drawing it onto a canvas that only counts
// (DrawingPaintsTooMuch when they are too many). The renderer's work is not bounded here: only the
// drawing process calls it.
CheckedDrawing checkDrawing(const QByteArray& bytes, const QString& failure, const IAbortCheck* stop = nullptr);

// The drawing drawn as Qt's image reader draws it (at its own size, on transparent
// ARGB32_Premultiplied), by the renderer the check loaded, in one call no stop reaches.
QImage drawCheckedDrawing(const CheckedDrawing& drawing);

} // namespace QtUniversalImageLoader

} // namespace vx
