/*
 * Draws the spinner image at 18 angles once, in the constructor, then shows these frames in turn.
 * The timer only asks for a repaint; paintEvent draws the current frame and moves on to the next,
 * so at 50 ms a frame a turn takes about 0.9 seconds. A frame of -1 means stopped and paints
 * nothing.
 */
#include "qel_tools/widgets/numbers/GSpinner.h"

#include "qel_tools/core/GDebug.h"

#include <QImage>
#include <QPainter>

namespace vx {

namespace {

constexpr int FrameInterval = 50;
constexpr int DegreesPerFrame = 20;
constexpr QLatin1String SpinnerImage(":/qel_tools/spinner24.png");

} // namespace

GSpinner::GSpinner(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(18, 18);
    setMaximumSize(mSize, mSize);

    QImage source(SpinnerImage);
    if (source.isNull())
        GDebug(CRIT, "GSpinner") << ":/qel_tools/spinner24.png not found!";
    const int w = source.width();
    const int h2 = w / 2;
    for (int angle = 0; angle < 360; angle += DegreesPerFrame) {
        // The size is at least 1, so a missing image still yields frames, transparent ones.
        QImage turned(qMax(w, 1), qMax(w, 1), QImage::Format_ARGB32_Premultiplied);
        turned.fill(Qt::transparent);
        {
            QPainter painter(&turned);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            QTransform transform;
            // With the origin in the middle and the image drawn around it, it turns about its
            // centre.
            transform.translate(h2, h2);
            transform.rotate(angle, Qt::ZAxis);
            painter.setTransform(transform);
            painter.drawImage(-h2, -h2, source);
        }
        mFrames.append(
            QPixmap::fromImage(turned.scaled(mSize, mSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    connect(&mTimer, &QTimer::timeout, this, qOverload<>(&QWidget::repaint));
}

void GSpinner::start()
{
    if (mTimer.isActive())
        return;
    mFrame = 0;
    mTimer.start(FrameInterval);
}

void GSpinner::stop()
{
    mTimer.stop();
    // Set before the repaint, which then draws no frame.
    mFrame = -1;
    repaint();
}

void GSpinner::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (mFrame == -1 || mFrames.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, mFrames.at(mFrame));
    mFrame = (mFrame + 1) % int(mFrames.size());
}

} // namespace vx
