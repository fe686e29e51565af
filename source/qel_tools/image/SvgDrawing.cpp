#include "qel_tools/image/SvgDrawing.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageFile.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// A drawing inside a drawing (an <image> of data: holding SVG) is checked like the outer one; deeper
// than this it is refused.
constexpr int kMaxNestedDrawings = 4;

struct DrawingProblem
{
    QString cause;
};

bool isCompressed(const QByteArray& bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

// The gzip stream inflated, at most kMaxDrawingTextBytes of it.
QByteArray inflated(const QByteArray& bytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw DrawingProblem{QStringLiteral("the compressed drawing cannot be inflated")};
    QByteArray text;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    char chunk[1 << 16];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw DrawingProblem{QStringLiteral("the compressed drawing is damaged or cut short")};
        }
        const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
        if (text.size() + produced > kMaxDrawingTextBytes) {
            inflateEnd(&stream);
            throw DrawingProblem{QStringLiteral("the compressed drawing inflates to more than %1 MiB of text")
                                     .arg(kMaxDrawingTextBytes >> 20)};
        }
        text.append(chunk, produced);
    }
    inflateEnd(&stream);
    return text;
}

QStringView localName(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

QString shortened(QStringView text)
{
    return text.size() <= 80 ? text.toString() : text.left(60).toString() + QStringLiteral("…");
}

// What one drawing and the drawings nested in it spend of the common bounds.
struct Spent
{
    qint64 elements = 0;
    qint64 imageBytes = 0;
    qint64 paintedPixels = 0;
};

// Takes what the renderer draws without drawing it, and adds up the pixels each call would cover
// (its box on the canvas, pen included). Few elements can still cost minutes when each covers the
// whole canvas; this is the bound on that. Clipping is not followed, so the count errs high.
class PaintCounter : public QPaintEngine
{
public:
    PaintCounter()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    qint64 pixels() const { return mPixels; }
    void setCanvas(const QSize& size) { mCanvas = QRectF(QPointF(0, 0), QSizeF(size)); }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            mTransform = state.transform();
        if (state.state() & QPaintEngine::DirtyPen) {
            const QPen pen = state.pen();
            mPenWidth = pen.style() == Qt::NoPen ? 0 : std::max(1.0, pen.widthF());
        }
    }

    void drawPath(const QPainterPath& path) override { add(path.controlPointRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        add(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode) override
    {
        add(QRectF(QPolygon(QList<QPoint>(points, points + count)).boundingRect()));
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(rects[i]);
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(rects[i]));
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(QPointF(lines[i].p1()), QPointF(lines[i].p2())).normalized());
    }
    void drawEllipse(const QRectF& rect) override { add(rect); }
    void drawEllipse(const QRect& rect) override { add(QRectF(rect)); }
    void drawPoints(const QPointF* points, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(points[i], QSizeF(0, 0)));
    }
    void drawPoints(const QPoint* points, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(QRectF(QPointF(points[i]), QSizeF(0, 0)));
    }
    void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override { add(rect); }
    void drawImage(const QRectF& rect, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { add(rect); }
    void drawTiledPixmap(const QRectF& rect, const QPixmap&, const QPointF&) override { add(rect); }
    void drawTextItem(const QPointF& point, const QTextItem& item) override
    {
        add(QRectF(point.x(), point.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    }

private:
    void add(const QRectF& box)
    {
        const qreal pen = mPenWidth / 2;
        const QRectF covered = mTransform.mapRect(box.adjusted(-pen, -pen, pen, pen)) & mCanvas;
        // Every call costs something, however little it covers.
        mPixels += 1 + (covered.isValid() ? qint64(covered.width() * covered.height()) : 0);
    }

    QRectF mCanvas;
    QTransform mTransform;
    qreal mPenWidth = 0;
    qint64 mPixels = 0;
};

// A canvas that only counts.
class CountingCanvas : public QPaintDevice
{
public:
    explicit CountingCanvas(const QSize& size)
        : mSize(size)
    {
        mEngine.setCanvas(size);
    }

    QPaintEngine* paintEngine() const override { return &mEngine; }
    qint64 pixels() const { return mEngine.pixels(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return mSize.width();
        case PdmHeight:
            return mSize.height();
        case PdmWidthMM:
            return qRound(mSize.width() * 25.4 / 96);
        case PdmHeightMM:
            return qRound(mSize.height() * 25.4 / 96);
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize mSize;
    mutable PaintCounter mEngine;
};

class DrawingCheck
{
public:
    DrawingCheck(Spent& spent, int nesting)
        : mSpent(spent)
        , mNesting(nesting)
    {
    }

    // The XML text the renderer may be given.
    QByteArray check(const QByteArray& bytes)
    {
        QByteArray text = isCompressed(bytes) ? inflated(bytes) : bytes;
        if (text.size() > kMaxDrawingTextBytes)
            throw DrawingProblem{
                QStringLiteral("the drawing has more than %1 MiB of text").arg(kMaxDrawingTextBytes >> 20)};
        parse(text);
        weigh();
        countPaint(text);
        return text;
    }

private:
    struct Element
    {
        std::vector<int> children;
        QString reused; // the id a <use> draws again
        int reusedIndex = -1;
    };

    void parse(const QByteArray& text)
    {
        QXmlStreamReader xml(text);
        // As Qt's drawing reader does: prefixes are part of the names, declared or not.
        xml.setNamespaceProcessing(false);
        std::vector<int> open;
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                if (!xml.entityDeclarations().isEmpty() || !xml.notationDeclarations().isEmpty())
                    throw DrawingProblem{QStringLiteral("the drawing declares XML entities")};
                break;
            case QXmlStreamReader::EntityReference:
                throw DrawingProblem{QStringLiteral("the drawing declares XML entities")};
            case QXmlStreamReader::ProcessingInstruction:
                if (xml.processingInstructionTarget().compare(QLatin1String("xml-stylesheet"), Qt::CaseInsensitive)
                    == 0)
                    throw DrawingProblem{QStringLiteral("the drawing asks for a style sheet (%1)")
                                             .arg(shortened(xml.processingInstructionData().trimmed()))};
                break;
            case QXmlStreamReader::StartElement: {
                if (++mSpent.elements > kMaxDrawingElements)
                    throw tooMany();
                if (open.size() >= std::size_t(kMaxDrawingDepth))
                    throw tooDeep();
                const int index = int(mElements.size());
                mElements.emplace_back();
                if (!open.empty())
                    mElements[std::size_t(open.back())].children.push_back(index);
                open.push_back(index);
                readAttributes(xml, index);
                break;
            }
            case QXmlStreamReader::EndElement:
                open.pop_back();
                break;
            default:
                break;
            }
        }
        if (xml.hasError())
            throw DrawingProblem{QStringLiteral("the drawing is not well-formed XML (line %1: %2)")
                                     .arg(xml.lineNumber())
                                     .arg(xml.errorString())};
    }

    void readAttributes(const QXmlStreamReader& xml, int index)
    {
        const QStringView element = localName(xml.name());
        const bool image = element == QLatin1String("image");
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute& attribute : attributes) {
            const QStringView name = localName(attribute.qualifiedName());
            const QStringView value = attribute.value();
            if (name == QLatin1String("id")) {
                mIds.insert(value.toString(), index);
                continue;
            }
            if (name != QLatin1String("href"))
                continue;
            // Qt's reader takes an image's name as a file unless it starts with "data"; any other
            // element's reference names an element of this drawing.
            if (image && value.startsWith(QLatin1String("data:"))) {
                checkEmbedded(value);
                continue;
            }
            const QStringView trimmed = value.trimmed();
            if (!image && trimmed.startsWith(QLatin1Char('#'))) {
                if (element == QLatin1String("use"))
                    mElements[std::size_t(index)].reused = trimmed.mid(1).trimmed().toString();
                continue;
            }
            throw DrawingProblem{
                QStringLiteral("the drawing refers to \"%1\" outside itself, and a drawing used as a texture "
                               "may read nothing but its own bytes")
                    .arg(shortened(value))};
        }
    }

    // An <image> of data: is decoded by Qt as it decodes a file, so it gets the same checks.
    void checkEmbedded(QStringView uri)
    {
        const qsizetype start = uri.lastIndexOf(QLatin1String("base64,"));
        if (start < 0)
            return; // Qt reads only base64 data
        QByteArray data = QByteArray::fromBase64(uri.mid(start + 7).toLatin1());
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        if (format.startsWith("svg")) {
            if (mNesting >= kMaxNestedDrawings)
                throw DrawingProblem{
                    QStringLiteral("the drawing nests drawings more than %1 deep").arg(kMaxNestedDrawings)};
            DrawingCheck(mSpent, mNesting + 1).check(data);
            return;
        }
        QImageReader reader(&buffer, format);
        const QSize size = reader.size();
        if (!size.isValid())
            return; // Qt cannot read it either
        mSpent.imageBytes += qint64(size.width()) * size.height() * 4;
        if (mSpent.imageBytes > kImageBudgetFloor)
            throw DrawingProblem{
                QStringLiteral("the drawing embeds images of more than %1 MiB").arg(kImageBudgetFloor >> 20)};
    }

    // Drawn as the image reader will draw it, at its own size, onto a canvas that only counts.
    void countPaint(const QByteArray& text)
    {
        QSvgRenderer renderer;
        if (!renderer.load(text))
            return; // the reader fails on it as well, with its own cause
        const QSize size = renderer.defaultSize();
        // A size past the drawing's budget is refused for that, before anything is drawn.
        if (size.isEmpty() || qint64(size.width()) * size.height() * 4 > kImageBudgetFloor)
            return;
        CountingCanvas canvas(size);
        {
            QPainter painter(&canvas);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        mSpent.paintedPixels += canvas.pixels();
        if (mSpent.paintedPixels > kMaxDrawingPaintedPixels) {
            throw DrawingProblem{QStringLiteral("the drawing paints %1 million pixels, more than the %2 million a "
                                                "texture may take to draw")
                                     .arg(mSpent.paintedPixels / 1000000)
                                     .arg(kMaxDrawingPaintedPixels / 1000000)};
        }
    }

    DrawingProblem tooMany() const
    {
        return DrawingProblem{QStringLiteral("the drawing has more than %1 elements (each reuse counted with "
                                             "what it draws), more than a texture may draw")
                                  .arg(kMaxDrawingElements)};
    }

    DrawingProblem tooDeep() const
    {
        return DrawingProblem{
            QStringLiteral("the drawing nests elements more than %1 deep (reuses included)").arg(kMaxDrawingDepth)};
    }

    // What the drawing draws with every reuse expanded, counted without expanding anything: each
    // element weighs itself, its children and what it reuses, once each, in post-order.
    void weigh()
    {
        if (mElements.empty())
            return;
        for (Element& element : mElements) {
            if (!element.reused.isEmpty())
                element.reusedIndex = mIds.value(element.reused, -1);
        }
        enum : char
        {
            Unseen,
            Open,
            Done
        };
        std::vector<char> state(mElements.size(), Unseen);
        std::vector<qint64> weight(mElements.size(), 0);
        std::vector<int> height(mElements.size(), 0);
        struct Frame
        {
            int element;
            std::size_t next;
        };
        std::vector<Frame> stack{{0, 0}};
        state[0] = Open;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Element& element = mElements[std::size_t(frame.element)];
            const std::size_t edges = element.children.size() + (element.reusedIndex >= 0 ? 1 : 0);
            if (frame.next < edges) {
                const int target = frame.next < element.children.size() ? element.children[frame.next]
                                                                        : element.reusedIndex;
                ++frame.next;
                if (state[std::size_t(target)] == Open)
                    throw DrawingProblem{
                        QStringLiteral("the drawing uses itself (\"#%1\")").arg(shortened(element.reused))};
                if (state[std::size_t(target)] == Unseen) {
                    if (stack.size() >= std::size_t(kMaxDrawingDepth))
                        throw tooDeep();
                    state[std::size_t(target)] = Open;
                    stack.push_back({target, 0});
                }
                continue;
            }
            qint64 total = 1;
            int deepest = 0;
            for (std::size_t i = 0; i < edges; ++i) {
                const int target = i < element.children.size() ? element.children[i] : element.reusedIndex;
                total += weight[std::size_t(target)];
                deepest = std::max(deepest, height[std::size_t(target)]);
            }
            // Elements already counted as parsed are counted once more only through reuses.
            if (total > kMaxDrawingElements)
                throw tooMany();
            if (deepest + 1 > kMaxDrawingDepth)
                throw tooDeep();
            weight[std::size_t(frame.element)] = total;
            height[std::size_t(frame.element)] = deepest + 1;
            state[std::size_t(frame.element)] = Done;
            stack.pop_back();
        }
    }

    Spent& mSpent;
    int mNesting;
    std::vector<Element> mElements;
    QHash<QString, int> mIds;
};

} // namespace

QByteArray checkedDrawing(const QByteArray& bytes, const QString& failure)
{
    Spent spent;
    try {
        return DrawingCheck(spent, 0).check(bytes);
    } catch (const DrawingProblem& problem) {
        throw Error(failure + problem.cause);
    }
}

} // namespace QtUniversalImageLoader

} // namespace vx
