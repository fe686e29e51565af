/*
 * Lays out and paints the frame, background and two text lines that the texture cards share, and
 * leaves the preview square to the subclass's paintContent(). Mouse events only set the hover flag
 * or emit clicked(), while drag events go to the drop helper, whose file signal is passed on.
 * Painting reads the stored texts and the hover flag.
 */
#include "app/centre/TextureWidgetBase.h"

#include "app/WidgetStyles.h"
#include "app/window/WindowInUse.h"
#include "qel_tools/image/ImageCache.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

namespace vx {

namespace {

constexpr int kPreviewSize = 256;
constexpr int kIndent = 5;
constexpr int kTextWidth = kPreviewSize - 2 * kIndent;

} // namespace

TextureWidgetBase::TextureWidgetBase(QWidget* parent)
    : QWidget(parent)
    , mDragDrop(this, ImageCache::supportedFileExtensions())
{
    // The 271 matches the offsets in paintEvent(): 256 preview, then 5 above the title, 5 between
    // the lines and 5 below. With line heights 16 and 13 the card is 300 high, the title starts at
    // 261 and the subtitle at 282, ending at 295.
    setFixedSize(kPreviewSize, lineHeight() + smallLineHeight() + 271);
    connect(&mDragDrop, &DragDropHelper::filesDropped, this, &TextureWidgetBase::filesDropped);
    bindDropsToWindow(mDragDrop, this);
}

int TextureWidgetBase::previewSize()
{
    return kPreviewSize;
}

void TextureWidgetBase::setInfoTexts(const QString& title, const QString& subtitle, const QString& toolTip)
{
    mTitle = title;
    mSubtitle = subtitle;
    setToolTip(toolTip);
}

int TextureWidgetBase::lineHeight() const
{
    return QFontMetrics(font()).height();
}

int TextureWidgetBase::smallLineHeight() const
{
    return QFontMetrics(WidgetStyles::SmallFont).height();
}

void TextureWidgetBase::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void TextureWidgetBase::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    mHovered = true;
    update();
}

void TextureWidgetBase::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mHovered = false;
    update();
}

void TextureWidgetBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(mHovered ? QPalette::Window : QPalette::AlternateBase));
    // The subclass draws with this same painter, so it must restore any pen or font it changes, as
    // the title below is drawn with them.
    paintContent(&painter, mHovered);

    const int h = lineHeight();
    const QString title = painter.fontMetrics().elidedText(mTitle, Qt::ElideMiddle, kPreviewSize - kIndent);
    painter.drawText(QRectF(kIndent, 261, kTextWidth, h), title, QTextOption());

    painter.setFont(WidgetStyles::SmallFont);
    // Measured after the small font is set. Cutting on the left keeps the end of the line, where
    // the pixel size stands.
    const QString subtitle = painter.fontMetrics().elidedText(mSubtitle, Qt::ElideLeft, kTextWidth);
    painter.drawText(QRectF(kIndent, 266 + h, kTextWidth, smallLineHeight()), subtitle, QTextOption());

    if (mHovered) {
        // The pen is centred on the card's edge, so about half of its 4 pixels is clipped away.
        painter.setPen(QPen(Qt::yellow, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(QRect(0, 0, width(), height()));
    } else {
        QPen pen(Qt::gray);
        // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
        pen.setWidth(0);
        painter.setPen(pen);
        painter.drawRect(QRectF(0, 0, width() - 0.5, height() - 0.5));
    }
}

void TextureWidgetBase::dragEnterEvent(QDragEnterEvent* event)
{
    mDragDrop.handleDragEnter(event);
}

void TextureWidgetBase::dropEvent(QDropEvent* event)
{
    mDragDrop.handleDropEvent(event);
}

} // namespace vx
