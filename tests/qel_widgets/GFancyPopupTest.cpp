/*
 * Checks where GFancyPopup places itself beside an anchor and what it, GIconWidget and
 * GImageButton paint. Popup200 fixes the popup's width, so the expected position and caret offset
 * follow by plain arithmetic from the anchor's corner and size given to showAt(). Painting is
 * judged by sampling pixels of a grabbed image, not by comparing stored pictures. The left edge
 * test needs the primary screen's available area to start at x 0.
 */
#include "qel_tools/widgets/GFancyPopup.h"
#include "qel_tools/widgets/GIconWidget.h"
#include "qel_tools/widgets/GImageButton.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vx;

namespace {

// A popup whose content makes it exactly 200 pixels wide.
struct Popup200
{
    QWidget owner;
    // Takes the owner's address, so the owner has to stay declared above it to be constructed
    // first.
    GFancyPopup* popup = new GFancyPopup(&owner);

    Popup200()
    {
        auto* layout = new QVBoxLayout;
        // With no margins nothing is added to the content's fixed 200 pixels, the width the
        // position sums below rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget;
        content->setFixedSize(200, 40);
        layout->addWidget(content);
        popup->setLayout(layout);
    }
};

// Whether any pixel of the logical rectangle differs from the fill colour.
bool drawsOtherThan(const QImage& image, const QRect& logical, const QColor& fill)
{
    // The image is in device pixels: at a ratio of 2, QRect(6, 3, 9, 6) covers columns 12 to 29
    // and rows 6 to 17.
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(int(logical.x() * ratio), int(logical.y() * ratio), int(logical.width() * ratio),
                       int(logical.height() * ratio));
    // QRect's bottom() and right() are the last pixels inside, hence the inclusive bounds.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (image.pixelColor(x, y) != fill)
                return true;
        }
    }
    return false;
}

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(GFancyPopup, NearTheLeftEdgeItShiftsInsideAndMovesTheCaretOntoTheAnchor)
{
    Popup200 p;
    const QRect screen = screenArea();
    ASSERT_EQ(screen.left(), 0);
    // The anchor's centre is at 10 + 10 = 20, so a centred popup would start at 20 - 100 = -80. It
    // is moved to 10, which makes the caret offset -80 - 10 = -90. Its top is 3 pixels below the
    // anchor: 400 + 30 + 3 = 433.
    p.popup->showAt(QPoint(10, 400), QSize(20, 30));
    EXPECT_EQ(p.popup->width(), 200);
    EXPECT_EQ(p.popup->pos(), QPoint(10, 433));
    EXPECT_EQ(p.popup->caretOffset(), -90);
    EXPECT_TRUE(p.popup->isVisible());

    // The caret is drawn 10 pixels from the popup's left edge, over the anchor's centre.
    const QImage image = p.popup->grab().toImage();
    // The content is a blank widget, so the middle pixel gives the plain fill.
    const QColor fill = image.pixelColor(image.width() / 2, image.height() / 2);
    // The caret sits at 100 - 90 = 10, the middle of columns 6 to 14; columns 96 to 104, its
    // centred place, must be plain.
    EXPECT_TRUE(drawsOtherThan(image, QRect(6, 3, 9, 6), fill));
    EXPECT_FALSE(drawsOtherThan(image, QRect(96, 3, 9, 6), fill));
}

TEST(GFancyPopup, NearTheRightEdgeItEndsTenPixelsInside)
{
    Popup200 p;
    const QRect screen = screenArea();
    const QPoint anchor(screen.right() - 30, 100);
    p.popup->showAt(anchor, QSize(20, 30));
    const int x = anchor.x() + 10 - 100;
    // With R for screen.right(), x is R - 120 and the offset is R - 120 + 200 - R + 10 = 90. The
    // popup starts at R - 210, and its last column is R - 210 + 199 = R - 11.
    const int offset = x + 200 - screen.right() + 10;
    EXPECT_EQ(p.popup->caretOffset(), offset);
    EXPECT_EQ(p.popup->pos(), QPoint(x - offset, 133));
    EXPECT_EQ(p.popup->geometry().right(), screen.right() - 11);
}

TEST(GFancyPopup, WhenItFitsTheCaretStaysCentred)
{
    Popup200 p;
    const QPoint anchor(screenArea().center().x() - 20, 50);
    p.popup->showAt(anchor, QSize(40, 20));
    EXPECT_EQ(p.popup->caretOffset(), 0);
    EXPECT_EQ(p.popup->pos(), QPoint(anchor.x() + 20 - 100, 73));
    const QImage image = p.popup->grab().toImage();
    const QColor fill = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_TRUE(drawsOtherThan(image, QRect(96, 3, 9, 6), fill));
}

TEST(GFancyPopup, ContentLivesInTheContainerAndTheMouseHoldsItOpen)
{
    Popup200 p;
    EXPECT_EQ(p.popup->owner(), &p.owner);
    ASSERT_TRUE(p.popup->layout());
    EXPECT_EQ(p.popup->layout()->itemAt(0)->widget(), p.popup->containerWidget());
    EXPECT_TRUE(p.popup->containerWidget()->layout());
    EXPECT_EQ(p.popup->contentsMargins(), QMargins(0, 10, 0, 10));
    EXPECT_TRUE(p.popup->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(p.popup->windowType(), Qt::ToolTip);

    QSignalSpy entered(p.popup, &GFancyPopup::enterWidget);
    QSignalSpy left(p.popup, &GFancyPopup::leaveWidget);
    p.popup->showAt(QPoint(300, 50), QSize(40, 20));
    // Sent straight to the popup, so the signals don't depend on where the real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(305, 80));
    QCoreApplication::sendEvent(p.popup, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(p.popup, &leave);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
}

TEST(GFancyPopup, OutlineHasRoundedCornersWithTheTopAtZero)
{
    Popup200 p;
    // The rectangle starts at y 5, yet the outline reaches up to 0. Its far edges lie one short of
    // the sums: 0 + 100 - 1 = 99 and 5 + 60 - 1 = 64.
    const QPainterPath path = p.popup->getOutlinePath(QRectF(0, 5, 100, 60));
    const QRectF bounds = path.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.top(), 0.0);
    EXPECT_DOUBLE_EQ(bounds.left(), 0.0);
    EXPECT_DOUBLE_EQ(bounds.right(), 99.0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 64.0);
    EXPECT_FALSE(path.contains(QPointF(0.2, 0.2))) << "the corner is rounded off";
}

TEST(GIconWidget, PaintsItsIconOverTheWholeArea)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("red.svg"));
    QFile svg(file);
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
              "<rect width=\"8\" height=\"8\" fill=\"#ff0000\"/></svg>");
    // Closed before the icon is made, so that the whole text is on disk when it is read.
    svg.close();

    GIconWidget widget(nullptr);
    widget.resize(40, 40);
    const GIcon icon(file);
    widget.setIcon(icon);
    EXPECT_EQ(widget.icon().renderer(QIcon::Normal), icon.renderer(QIcon::Normal));
    const QImage image = widget.grab().toImage();
    // The 8 pixel drawing must be scaled to 40: the outer points lie one pixel inside opposite
    // corners.
    for (const QPoint& at : {QPoint(1, 1), QPoint(20, 20), QPoint(38, 38)})
        EXPECT_EQ(image.pixelColor(at), QColor(Qt::red));
}

TEST(GImageButton, TakesNoFocusAndDrawsNoFrameOrBackground)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(palette);
    auto* button = new GImageButton(QIcon(), &parent);
    // Covers pixels 10 to 39 both ways, so the points sampled below are two opposite corners and
    // the middle. The icon is empty, so anything but the parent's colour there would be a frame or
    // background.
    button->setGeometry(10, 10, 30, 30);
    parent.resize(60, 60);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->hasFocus());
    const QImage image = parent.grab().toImage();
    for (const QPoint& at : {QPoint(10, 10), QPoint(39, 39), QPoint(25, 25)})
        EXPECT_EQ(image.pixelColor(at), QColor(10, 200, 30));
}

} // namespace
