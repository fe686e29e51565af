#include "qel_tools/widgets/GWrappingTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>

#include <cmath>

namespace vx {

namespace {

// A line of the text is at most this many average characters wide, as a box's label of an address broken
// into pieces of 64 characters was.
constexpr int kWrapChars = 60;

QTextOption wrappingOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

GWrappingTextView::GWrappingTextView(const QString& text, QWidget* parent)
    : QTextEdit(parent)
    , wrapChars(kWrapChars)
    , leastChars(kWrapChars)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // A label's look: the window's colour behind the text, not an editor's white.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

GWrappingTextView::GWrappingTextView(QWidget* parent)
    : GWrappingTextView(QString(), parent)
{
}

void GWrappingTextView::setText(const QString& text)
{
    shown = text;
    rich = false;
    setPlainText(text);
    forgetMeasures();
}

void GWrappingTextView::setRichText(const QString& html)
{
    shown = html;
    rich = true;
    setHtml(html);
    forgetMeasures();
}

void GWrappingTextView::forgetMeasures()
{
    heights.clear();
    natural = -1;
    updateGeometry();
}

void GWrappingTextView::setHeightLimit(int pixels)
{
    limit = qMax(0, pixels);
    setVerticalScrollBarPolicy(limit > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateGeometry();
}

void GWrappingTextView::setLineChars(int wrap, int least)
{
    wrapChars = wrap;
    leastChars = qMin(least, wrap);
    updateGeometry();
}

void GWrappingTextView::fill(QTextDocument& measure, qsizetype paragraphs) const
{
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    if (rich) {
        measure.setHtml(shown);
        return;
    }
    qsizetype end = paragraphs < 0 ? -1 : 0;
    for (qsizetype i = 0; end >= 0 && i < paragraphs; ++i) {
        end = shown.indexOf(QLatin1Char('\n'), end);
        if (end >= 0 && i + 1 < paragraphs)
            ++end;
    }
    measure.setPlainText(end < 0 ? shown : shown.left(end));
}

QMimeData* GWrappingTextView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    return data;
}

QString GWrappingTextView::text() const
{
    return shown;
}

int GWrappingTextView::textHeight(int width) const
{
    width = qMax(1, width);
    const auto measured = heights.constFind(width);
    if (measured != heights.cend())
        return *measured;
    // Laid out apart from the shown document, which keeps its own width.
    QTextDocument measure;
    measure.setDefaultTextOption(wrappingOption());
    fill(measure);
    measure.setTextWidth(width);
    const int height = int(std::ceil(measure.size().height()));
    heights.insert(width, height);
    return height;
}

bool GWrappingTextView::tallerThan(int width, int height) const
{
    if (!rich) {
        // Each paragraph takes a line at least: the first lines of a long text may be taller already,
        // and the rest need no laying out.
        const qsizetype paragraphs = height / qMax(1, QFontMetrics(font()).height() - 1) + 2;
        QTextDocument measure;
        measure.setDefaultTextOption(wrappingOption());
        fill(measure, paragraphs);
        measure.setTextWidth(qMax(1, width));
        if (measure.size().height() > height)
            return true;
        if (measure.blockCount() < paragraphs)
            return false;
    }
    return textHeight(width) > height;
}

int GWrappingTextView::naturalWidth() const
{
    if (natural < 0) {
        QTextDocument measure;
        fill(measure);
        natural = int(std::ceil(measure.idealWidth()));
    }
    return natural;
}

bool GWrappingTextView::scrollsAt(int width) const
{
    const QMargins margins = contentsMargins();
    return limit > 0 && tallerThan(width - margins.left() - margins.right(), limit - margins.top() - margins.bottom());
}

bool GWrappingTextView::hasHeightForWidth() const
{
    return true;
}

int GWrappingTextView::heightForWidth(int width) const
{
    if (scrollsAt(width))
        return limit;
    const QMargins margins = contentsMargins();
    return textHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

QSize GWrappingTextView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    int width = qMin(naturalWidth(), metrics.averageCharWidth() * wrapChars) + margins.left() + margins.right();
    // A text that scrolls keeps its lines as wide, beside the scroll bar.
    if (scrollsAt(width))
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return {width, heightForWidth(width)};
}

QSize GWrappingTextView::minimumSizeHint() const
{
    // A message box takes its views' least widths: as wide as a label's line of the text, up to the width
    // it wraps at.
    const QSize hint = sizeHint();
    if (leastChars >= wrapChars)
        return hint;
    // Only the width: the height at a narrower width is the layout's to ask (heightForWidth), or a
    // long text would make its least height that of a column of a few words.
    const QMargins margins = contentsMargins();
    const int width = qMin(hint.width(),
                           QFontMetrics(font()).averageCharWidth() * leastChars + margins.left() + margins.right());
    return {width, hint.height()};
}

void GWrappingTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The whole text shows at every width, up to the limit: below it there are no scroll bars to reach
    // the rest with.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void GWrappingTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        forgetMeasures();
}

} // namespace vx
