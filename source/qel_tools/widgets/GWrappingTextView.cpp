#include "qel_tools/widgets/GWrappingTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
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

void GWrappingTextView::setText(const QString& text)
{
    shown = text;
    setPlainText(text);
    updateGeometry();
}

QString GWrappingTextView::text() const
{
    return shown;
}

int GWrappingTextView::textHeight(int width) const
{
    // Laid out apart from the shown document, which keeps its own width.
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    measure.setDefaultTextOption(wrappingOption());
    measure.setPlainText(shown);
    measure.setTextWidth(qMax(1, width));
    return int(std::ceil(measure.size().height()));
}

bool GWrappingTextView::hasHeightForWidth() const
{
    return true;
}

int GWrappingTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return textHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

QSize GWrappingTextView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(0);
    measure.setPlainText(shown);
    const int natural = int(std::ceil(measure.idealWidth()));
    const int width = qMin(natural, metrics.averageCharWidth() * kWrapChars) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize GWrappingTextView::minimumSizeHint() const
{
    // A message box takes its views' least widths: as wide as a label's line of the text, up to the width
    // it wraps at.
    return sizeHint();
}

void GWrappingTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The whole text shows at every width: there are no scroll bars to reach the rest with.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void GWrappingTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

} // namespace vx
