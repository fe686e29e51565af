#include "qel_tools/image/SvgDrawing.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/XmlGuard.h"
#include "qel_tools/core/XmlTools.h"
#include "qel_tools/image/ImageFile.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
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
// XML tokens read, chunks inflated and shapes counted between two questions to the stop check.
constexpr int kTokensPerStopCheck = 4096;
constexpr int kShapesPerStopCheck = 256;

struct DrawingProblem
{
    QString cause;
    // The pixels the drawing paints, when that is why it is refused.
    qint64 paintedPixels = 0;
};

bool isCompressed(const QByteArray& bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

// Qt's drawing reader takes a compressed drawing in pieces of this many bytes, and at the end of a
// gzip member goes on to the next only while bytes of the piece it holds are left.
constexpr qint64 kRendererInflatePiece = 4096;

// The gzip stream inflated as Qt's drawing reader inflates it, member after member (tools that append
// to a .gz make several), at most kMaxDrawingTextBytes of text in all: a first member of a small
// drawing must not hide the text of the next ones. What Qt would read otherwise than whole is refused:
// a stream cut short (Qt takes the text inflated up to there), damaged or followed by bytes that are
// no member (Qt reads none of it), or members after one that ends where a piece of Qt's ends (Qt
// stops there and reads no more).
QByteArray inflated(const QByteArray& bytes, const IAbortCheck* stop)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw DrawingProblem{QStringLiteral("the compressed drawing cannot be inflated")};
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
    QByteArray text;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    char chunk[1 << 16];
    for (;;) {
        throwIfAborted(stop);
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw DrawingProblem{QStringLiteral("the compressed drawing is damaged or cut short")};
        const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
        if (text.size() + produced > kMaxDrawingTextBytes) {
            throw DrawingProblem{QStringLiteral("the compressed drawing inflates to more than %1 MiB of text")
                                     .arg(kMaxDrawingTextBytes >> 20)};
        }
        text.append(chunk, produced);
        if (status != Z_STREAM_END)
            continue;
        if (stream.avail_in == 0)
            return text;
        const qint64 memberEnd = bytes.size() - qint64(stream.avail_in);
        if (memberEnd % kRendererInflatePiece == 0) {
            throw DrawingProblem{QStringLiteral("the compressed drawing goes on after a member that ends at byte %1, "
                                                "where the renderer stops reading it")
                                     .arg(memberEnd)};
        }
        if (inflateReset(&stream) != Z_OK)
            throw DrawingProblem{QStringLiteral("the compressed drawing cannot be inflated")};
    }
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
    qint64 styleTests = 0;
};

// What Qt's style matching costs for each element after the style sheets read so far, counted from
// the sheets' text without matching anything. Qt keeps every rule whose subject has no id or element
// name in one list and tests all of it against each element, walks up the ancestors for a selector
// with a descendant or child combinator, and applies the declarations of each rule that matches; a
// rule whose subject has a class matches only elements of that class.
class StyleCost
{
public:
    // One text of a <style> element; Qt reads each as a sheet of its own.
    void addSheet(QStringView css)
    {
        qsizetype start = 0;
        const qsizetype size = css.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = css[i];
            if (skipCommentOrString(css, i))
                continue;
            if (c == QLatin1Char(';') || c == QLatin1Char('}')) {
                start = i + 1;
                continue;
            }
            if (c != QLatin1Char('{'))
                continue;
            const QStringView prelude = css.mid(start, i - start).trimmed();
            // The rules inside an at-rule's block are read as rules; a statement ends at ';'.
            if (prelude.startsWith(QLatin1Char('@'))) {
                start = i + 1;
                continue;
            }
            qint64 declarations = 0;
            i = blockEnd(css, i + 1, declarations);
            addRule(prelude, declarations);
            start = i + 1;
        }
    }

    bool isEmpty() const { return mTests == 0; }

    // The tests one element at `depth` with these classes takes.
    qint64 elementCost(int depth, QStringView classes) const
    {
        qint64 cost = mTests + mAncestorSelectors * depth + mDeclarations;
        if (!mClassDeclarations.isEmpty()) {
            for (const QStringView name : classes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                cost += mClassDeclarations.value(name.toString().toLower());
        }
        return cost;
    }

private:
    // Past a comment or a quoted string starting at i: i is left on its last character.
    static bool skipCommentOrString(QStringView css, qsizetype& i)
    {
        const QChar c = css[i];
        if (c == QLatin1Char('/') && i + 1 < css.size() && css[i + 1] == QLatin1Char('*')) {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? css.size() : end + 1;
            return true;
        }
        if (c != QLatin1Char('"') && c != QLatin1Char('\''))
            return false;
        // As in CSS, a string not closed on its line ends there.
        for (++i; i < css.size() && css[i] != c && css[i] != QLatin1Char('\n'); ++i) {
            if (css[i] == QLatin1Char('\\'))
                ++i;
        }
        return true;
    }

    // The index of the '}' that ends the block starting at `from` (or the end of the text), with the
    // declarations in it counted by their colons. Only braces nest, and every colon counts: text that
    // Qt reads otherwise can only be counted for more than it costs, never hide rules after it.
    static qsizetype blockEnd(QStringView css, qsizetype from, qint64& declarations)
    {
        int nesting = 0;
        for (qsizetype i = from; i < css.size(); ++i) {
            if (skipCommentOrString(css, i))
                continue;
            const QChar c = css[i];
            if (c == QLatin1Char('{'))
                ++nesting;
            else if (c == QLatin1Char('}') && nesting-- == 0)
                return i;
            else if (c == QLatin1Char(':'))
                ++declarations;
        }
        return css.size();
    }

    void addRule(QStringView selectors, qint64 declarations)
    {
        QStringList classes;
        bool everyElement = false;
        qsizetype start = 0;
        // Every comma outside a string parts selectors (in ":not(a, b)" as well, counted for more).
        for (qsizetype i = 0; i <= selectors.size(); ++i) {
            if (i < selectors.size()) {
                if (skipCommentOrString(selectors, i) || selectors[i] != QLatin1Char(','))
                    continue;
            }
            const QString subjectClass = addSelector(selectors.mid(start, i - start));
            if (subjectClass.isEmpty())
                everyElement = true;
            else
                classes.append(subjectClass);
            start = i + 1;
        }
        if (everyElement) {
            mDeclarations += declarations;
            return;
        }
        for (const QString& name : std::as_const(classes))
            mClassDeclarations[name] += declarations;
    }

    // Counts one selector's tests; the first class of its subject (the last compound), lower-case, or
    // an empty text when it has none Qt would match as this check spells it.
    QString addSelector(QStringView selector)
    {
        qint64 tests = 0;
        bool ancestors = false;
        bool inCompound = false;
        bool gap = false;
        QString subjectClass;
        int nesting = 0;
        for (qsizetype i = 0; i < selector.size(); ++i) {
            if (skipCommentOrString(selector, i))
                continue;
            const QChar c = selector[i];
            if (nesting > 0) {
                if (c == QLatin1Char('(') || c == QLatin1Char('['))
                    ++nesting;
                else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
                    --nesting;
                continue;
            }
            if (c.isSpace()) {
                gap = inCompound;
                continue;
            }
            if (c == QLatin1Char('+') || c == QLatin1Char('~')) {
                throw DrawingProblem{QStringLiteral("the drawing's style sheet matches elements by their siblings "
                                                    "(\"%1\"), which costs the renderer more than the square "
                                                    "of the elements")
                                         .arg(shortened(selector.trimmed()))};
            }
            if (c == QLatin1Char('>') || gap) {
                ancestors = true;
                inCompound = false;
                gap = false;
                subjectClass.clear();
                if (c == QLatin1Char('>'))
                    continue;
            }
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
                ++nesting;
                ++tests;
            } else if (c == QLatin1Char('.') || c == QLatin1Char('#') || c == QLatin1Char(':')) {
                ++tests;
                if (c == QLatin1Char('.') && subjectClass.isEmpty()) {
                    qsizetype end = i + 1;
                    while (end < selector.size()
                           && (selector[end].isLetterOrNumber() || selector[end] == QLatin1Char('-')
                               || selector[end] == QLatin1Char('_')))
                        ++end;
                    // A name with escapes may be spelt otherwise in the element: counted for all.
                    if (end > i + 1 && (end == selector.size() || selector[end] != QLatin1Char('\\')))
                        subjectClass = selector.mid(i + 1, end - i - 1).toString().toLower();
                }
            } else if (!inCompound) {
                ++tests; // an element name or '*'
            }
            inCompound = true;
        }
        mTests += std::max<qint64>(tests, 1);
        if (ancestors)
            ++mAncestorSelectors;
        return subjectClass;
    }

    qint64 mTests = 0;
    qint64 mAncestorSelectors = 0;
    qint64 mDeclarations = 0;
    QHash<QString, qint64> mClassDeclarations;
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
    // Once it answers, the rest of the drawing is passed over; the caller asks it again after.
    void setStop(const IAbortCheck* stop) { mStop = stop; }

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
        if (mStopped || (mStop && ++mCalls % kShapesPerStopCheck == 0 && mStop->shouldAbort() != 0)) {
            mStopped = true;
            return;
        }
        const qreal pen = mPenWidth / 2;
        const QRectF covered = mTransform.mapRect(box.adjusted(-pen, -pen, pen, pen)) & mCanvas;
        // Every call costs something, however little it covers.
        mPixels += 1 + (covered.isValid() ? qint64(covered.width() * covered.height()) : 0);
    }

    QRectF mCanvas;
    QTransform mTransform;
    qreal mPenWidth = 0;
    qint64 mPixels = 0;
    const IAbortCheck* mStop = nullptr;
    qint64 mCalls = 0;
    bool mStopped = false;
};

// A canvas that only counts.
class CountingCanvas : public QPaintDevice
{
public:
    CountingCanvas(const QSize& size, const IAbortCheck* stop)
        : mSize(size)
    {
        mEngine.setCanvas(size);
        mEngine.setStop(stop);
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
    // Without countPaint the renderer never sees the drawing: only its text is checked.
    DrawingCheck(Spent& spent, int nesting, const IAbortCheck* stop, bool countPaint)
        : mSpent(spent)
        , mNesting(nesting)
        , mStop(stop)
        , mCountPaint(countPaint)
    {
    }

    // The XML text the renderer may be given, with the renderer that counted its paint.
    CheckedDrawing check(const QByteArray& bytes)
    {
        CheckedDrawing checked;
        checked.text = isCompressed(bytes) ? inflated(bytes, mStop) : bytes;
        if (checked.text.size() > kMaxDrawingTextBytes)
            throw DrawingProblem{
                QStringLiteral("the drawing has more than %1 MiB of text").arg(kMaxDrawingTextBytes >> 20)};
        parse(checked.text);
        weigh();
        weighGradients();
        if (mCountPaint)
            countPaint(checked);
        return checked;
    }

private:
    // Where a walk over the elements is with each.
    enum Visit : char
    {
        Unseen,
        Open,
        Done
    };

    struct Element
    {
        std::vector<int> children;
        QString reused; // the id a <use> draws again
        int reusedIndex = -1;
        // For gradients: the id whose stops it inherits, and its own stops.
        QString inherited;
        qint64 stops = 0;
        bool gradient = false;
        int innerGradient = -1; // the gradient this element is in, or is
    };

    void parse(const QByteArray& text)
    {
        guard(text);
        QXmlStreamReader xml(text);
        // As Qt's drawing reader does: prefixes are part of the names, declared or not.
        xml.setNamespaceProcessing(false);
        std::vector<int> open;
        int inStyle = 0; // open <style> elements
        int tokens = 0;
        while (!xml.atEnd()) {
            if (++tokens % kTokensPerStopCheck == 0)
                throwIfAborted(mStop);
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
                const QStringView name = localName(xml.name());
                Element& element = mElements.back();
                element.gradient = name == QLatin1String("linearGradient") || name == QLatin1String("radialGradient");
                if (!open.empty()) {
                    Element& parent = mElements[std::size_t(open.back())];
                    parent.children.push_back(index);
                    element.innerGradient = parent.innerGradient;
                }
                if (element.gradient)
                    element.innerGradient = index;
                else if (name == QLatin1String("stop") && element.innerGradient >= 0)
                    ++mElements[std::size_t(element.innerGradient)].stops;
                if (name == QLatin1String("style"))
                    ++inStyle;
                if (!mStyle.isEmpty())
                    countStyleTests(int(open.size()), xml.attributes().value(QLatin1String("class")));
                open.push_back(index);
                readAttributes(xml, index);
                break;
            }
            case QXmlStreamReader::Characters:
                if (inStyle > 0)
                    mStyle.addSheet(xml.text());
                break;
            case QXmlStreamReader::EndElement:
                if (localName(xml.name()) == QLatin1String("style") && inStyle > 0)
                    --inStyle;
                open.pop_back();
                break;
            default:
                break;
            }
        }
        if (xml.hasError())
            throw DrawingProblem{
                QStringLiteral("the drawing is not well-formed XML (line %1: %2)")
                    .arg(QString::number(xml.lineNumber()), XmlTools::withCharactersNamed(xml.errorString()))};
    }

    // What a token may cost Qt's reader, bounded before it reads one: a plain document type, as
    // drawings often carry, passes; one with declarations does not.
    void guard(const QByteArray& text) const
    {
        XmlLimits limits;
        limits.allowPlainDocumentType = true;
        limits.maxValueBytes = kMaxDrawingTextBytes;
        limits.maxDepth = kMaxDrawingDepth;
        const XmlGuard::Finding finding = XmlGuard::inspect(text, limits);
        if (finding.fault == XmlGuard::DocumentType || finding.fault == XmlGuard::MarkupDeclaration)
            throw DrawingProblem{
                QStringLiteral("the drawing declares XML entities or attributes (line %1)").arg(finding.line)};
        if (finding.fault == XmlGuard::TooDeep)
            throw tooDeep();
        if (finding)
            throw DrawingProblem{
                QStringLiteral("the drawing has %1 (line %2)").arg(finding.reason, QString::number(finding.line))};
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
                // Qt keeps the first gradient of an id.
                if (mElements[std::size_t(index)].gradient && !mGradientIds.contains(value.toString()))
                    mGradientIds.insert(value.toString(), index);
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
                else if (mElements[std::size_t(index)].gradient)
                    mElements[std::size_t(index)].inherited = trimmed.mid(1).trimmed().toString();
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
            DrawingCheck(mSpent, mNesting + 1, mStop, mCountPaint).check(data);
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
    void countPaint(CheckedDrawing& checked)
    {
        throwIfAborted(mStop);
        auto renderer = std::make_shared<QSvgRenderer>();
        if (!renderer->load(checked.text))
            return; // the reader fails on it as well, with its own cause
        throwIfAborted(mStop);
        const QSize size = renderer->defaultSize();
        // A size past the drawing's budget is refused for that, before anything is drawn.
        if (size.isEmpty() || qint64(size.width()) * size.height() * 4 > kImageBudgetFloor)
            return;
        CountingCanvas canvas(size, mStop);
        {
            QPainter painter(&canvas);
            renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        throwIfAborted(mStop);
        mSpent.paintedPixels += canvas.pixels();
        if (mSpent.paintedPixels > kMaxDrawingPaintedPixels) {
            throw DrawingProblem{overPaintCause(mSpent.paintedPixels), mSpent.paintedPixels};
        }
        checked.renderer = std::move(renderer);
        checked.size = size;
        checked.paintedPixels = canvas.pixels();
    }

    void countStyleTests(int depth, QStringView classes)
    {
        mSpent.styleTests += mStyle.elementCost(depth, classes);
        if (mSpent.styleTests > kMaxDrawingStyleTests) {
            throw DrawingProblem{QStringLiteral("the drawing's style sheets would take the renderer more than %1 "
                                                "million tests of selectors and declarations on its elements, more "
                                                "than a texture may take")
                                     .arg(kMaxDrawingStyleTests / 1000000)};
        }
    }

    // Each gradient's stops with those it inherits, following each chain of gradients once.
    void weighGradients()
    {
        std::vector<char> state(mElements.size(), Unseen);
        std::vector<qint64> total(mElements.size(), 0);
        std::vector<int> chain;
        for (std::size_t first = 0; first < mElements.size(); ++first) {
            if (!mElements[first].gradient || state[first] != Unseen)
                continue;
            int next = int(first);
            while (next >= 0 && state[std::size_t(next)] == Unseen) {
                state[std::size_t(next)] = Open;
                chain.push_back(next);
                const Element& gradient = mElements[std::size_t(next)];
                next = gradient.inherited.isEmpty() ? -1 : mGradientIds.value(gradient.inherited, -1);
            }
            // Qt resolves no gradient of a circle of them; each keeps its own stops.
            qint64 inherited = next >= 0 && state[std::size_t(next)] == Done ? total[std::size_t(next)] : 0;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                total[std::size_t(*it)] = mElements[std::size_t(*it)].stops + inherited;
                inherited = total[std::size_t(*it)];
                state[std::size_t(*it)] = Done;
                if (inherited > kMaxGradientStops)
                    throw DrawingProblem{QStringLiteral("the drawing has a gradient of more than %1 stops (its own "
                                                        "and those it inherits), more than a texture may take")
                                             .arg(kMaxGradientStops)};
            }
            chain.clear();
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
    const IAbortCheck* mStop;
    bool mCountPaint;
    std::vector<Element> mElements;
    QHash<QString, int> mIds;
    QHash<QString, int> mGradientIds;
    StyleCost mStyle;
};

CheckedDrawing runCheck(const QByteArray& bytes, const QString& failure, const IAbortCheck* stop, bool countPaint)
{
    Spent spent;
    try {
        return DrawingCheck(spent, 0, stop, countPaint).check(bytes);
    } catch (const DrawingProblem& problem) {
        if (problem.paintedPixels > kMaxDrawingPaintedPixels)
            throw DrawingPaintsTooMuch(failure + problem.cause, problem.paintedPixels);
        throw Error(failure + problem.cause);
    }
}

} // namespace

QString overPaintCause(qint64 paintedPixels)
{
    return QStringLiteral("the drawing paints %1 million pixels, more than the %2 million a texture may take to draw")
        .arg(QString::number(paintedPixels / 1000000), QString::number(kMaxDrawingPaintedPixels / 1000000));
}

CheckedDrawing checkDrawing(const QByteArray& bytes, const QString& failure, const IAbortCheck* stop)
{
    return runCheck(bytes, failure, stop, true);
}

QByteArray checkedDrawing(const QByteArray& bytes, const QString& failure, const IAbortCheck* stop)
{
    return runCheck(bytes, failure, stop, false).text;
}

QImage drawCheckedDrawing(const CheckedDrawing& drawing)
{
    QImage image(drawing.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw OutOfMemoryError();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing.renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(drawing.size)));
    painter.end();
    return image;
}

} // namespace QtUniversalImageLoader

} // namespace vx
