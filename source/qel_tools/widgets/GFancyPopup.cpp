/*
 * Places and paints a popup that hangs below an anchor rectangle. showAt works out the sideways
 * shift that keeps the popup on the screen and stores it in mCaretOffset; paintEvent adds the same
 * shift to the popup's middle, so the caret still meets the anchor's centre. The pointer's coming
 * and going is passed on as signals.
 */
#include "qel_tools/widgets/GFancyPopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace vx {

namespace {

constexpr qreal CornerDiameter = 11;
constexpr int ScreenMargin = 10;
constexpr int GapBelowAnchor = 3;

} // namespace

GFancyPopup::GFancyPopup(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
    , mOwner(parent)
    , mContainer(nullptr)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor base = palette().color(QPalette::Current, QPalette::Base);
    mBrush = QBrush(base);
    mPen = QPen(base);
    setContentsMargins(0, 10, 0, 10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mContainer = new QWidget(this);
    layout->addWidget(mContainer);
}

void GFancyPopup::setPen(const QPen& pen)
{
    mPen = pen;
}

void GFancyPopup::setBrush(const QBrush& brush)
{
    mBrush = brush;
}

// Hides QWidget::setLayout, so the popup's own layout, which holds the container, stays in place.
void GFancyPopup::setLayout(QLayout* layout)
{
    mContainer->setLayout(layout);
}

void GFancyPopup::showAt(const QPoint& position, const QSize& size)
{
    // One show off-screen lets the layout give the popup its final size before it is placed.
    ensurePolished();
    move(-1000, -1000);
    show();
    hide();

    const int x = position.x() + size.width() / 2 - width() / 2;
    const int y = position.y() + size.height() + GapBelowAnchor;
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    int offset = 0;
    // With a right limit of 1000 and a right edge at 1030, the offset is 30 + 10 = 40 and the
    // popup moves left to end at 990. On the left side the offset is negative and moves it right.
    if (x + width() > available.right())
        offset = x + width() - available.right() + ScreenMargin;
    else if (x < available.left())
        offset = x - available.left() - ScreenMargin;
    mCaretOffset = offset;
    move(x - offset, y);
    show();
}

QPainterPath GFancyPopup::getOutlinePath(const QRectF& rect) const
{
    const qreal left = rect.x();
    const qreal top = 0;
    // An arc is placed by the top-left corner of its square, so the diameter comes off: a width of
    // 200 from 0 gives 199 - 11 = 188.
    const qreal right = int(rect.width() - 1 + rect.x()) - CornerDiameter;
    const qreal bottom = int(rect.height() - 1 + rect.y()) - CornerDiameter;
    QPainterPath path;
    path.arcMoveTo(left, top, CornerDiameter, CornerDiameter, 90);
    // arcTo joins each arc to the one before with a straight line; the top edge is left for the
    // caller to close.
    path.arcTo(left, top, CornerDiameter, CornerDiameter, 90, 90);
    path.arcTo(left, bottom, CornerDiameter, CornerDiameter, 180, 90);
    path.arcTo(right, bottom, CornerDiameter, CornerDiameter, 270, 90);
    path.arcTo(right, top, CornerDiameter, CornerDiameter, 0, 90);
    return path;
}

void GFancyPopup::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel puts one-pixel lines on pixel centres, which keeps them sharp under
        // antialiasing.
        painter.translate(0.5, 0.5);
        QPainterPath path = getOutlinePath(QRectF(0, 0, width(), height()));
        path.closeSubpath();
        painter.setPen(mPen);
        painter.setBrush(mBrush);
        painter.drawPath(path);

        painter.setPen(QPalette().color(QPalette::Current, QPalette::Dark));
        const int cx = int(width() * 0.5 + mCaretOffset);
        painter.drawLine(cx, 3, cx - 8, 11);
        painter.drawLine(cx, 3, cx + 8, 11);
    }
    QWidget::paintEvent(event);
}

void GFancyPopup::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit enterWidget();
}

void GFancyPopup::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit leaveWidget();
}

} // namespace vx
