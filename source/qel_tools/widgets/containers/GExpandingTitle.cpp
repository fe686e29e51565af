/*
 * Paints a title row with a triangle and border lines around a text button that fills the row. A
 * click on that button flips mShowDetails, repaints the triangle and emits toggleDetails; hiding
 * or showing the details is left to whoever is connected. Hovering and mExpandible affect only the
 * painting, which reads them anew each time, along with the shared colours.
 */
#include "qel_tools/widgets/containers/GExpandingTitle.h"

#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/containers/ContainerStyle.h"
#include "qel_tools/widgets/containers/GTextButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace vx {

GExpandingTitle::GExpandingTitle(const QString& title, QWidget* parent)
    : QWidget(parent)
    , mTitleButton(new GTextButton(this))
    , mLayout(new QHBoxLayout(this))
{
    mLayout->setSpacing(0);
    QMargins margins = mLayout->contentsMargins();
    margins.setTop(0);
    margins.setBottom(0);
    mLayout->setContentsMargins(margins);
    setAttribute(Qt::WA_MacSmallSize);

    mTitleButton->setFocusPolicy(Qt::NoFocus);
    mTitleButton->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mTitleButton->setPadding(mPadding);
    mTitleButton->setText(title);
    // The stretch of 100 against 0 for added buttons gives the title all spare width and pushes
    // the buttons to the right edge.
    mLayout->addWidget(mTitleButton, 100);
    connect(mTitleButton, &GTextButton::clicked, this, &GExpandingTitle::detailsClicked);

    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void GExpandingTitle::setTitle(const QString& title)
{
    mTitleButton->setText(title);
}

QString GExpandingTitle::title() const
{
    return mTitleButton->text();
}

void GExpandingTitle::setShowDetails(bool showDetails)
{
    mShowDetails = showDetails;
    repaint();
}

// Stores the flag alone; the triangle, the text indent and the hover colour follow at the next
// paint.
void GExpandingTitle::setExpandible(bool expandible)
{
    mExpandible = expandible;
}

QPushButton* GExpandingTitle::addButton(const QString& iconName, const QString& toolTip)
{
    auto* button = new QPushButton(this);
    button->setIcon(GIcon(iconName, QString()));
    button->setToolTip(toolTip);
    button->setStyleSheet(ContainerStyle::expandingTitleButtonStyle());
    button->setFocusPolicy(Qt::NoFocus);
    // The parent is read at the time of the call, so the title should already sit in its final
    // parent when buttons are added.
    button->setFocusProxy(parentWidget());
    mLayout->addWidget(button, 0);
    return button;
}

void GExpandingTitle::detailsClicked(bool)
{
    // The flag flips before the signal goes out, so a slot that asks showDetails() gets the new
    // state.
    mShowDetails = !mShowDetails;
    repaint();
    emit toggleDetails(mShowDetails);
}

// The triangle scales with the row's height. For a height of 30, c is 15, t and s are 10 and k is
// 8.5: the closed triangle runs from x 12.5 to its tip at 21, the open one spans x 10 to 20 with
// its tip near y 20. The text indent is then int(15 + 8.5 - 5) = 18, the button's own padding
// being partly counted in.
void GExpandingTitle::paintEvent(QPaintEvent* event)
{
    const int h = height();
    const double c = h * 0.5;
    const double t = h / 3.0;
    const double s = h - 2 * t;
    const double k = 1.7 * s * 0.5;
    // The text starts right of the triangle.
    mTitleButton->setIndent(mExpandible ? int(c + k - mPadding * 0.5) : 0);

    QWidget::paintEvent(event);
    QPainter painter(this);
    const QPalette palette = QApplication::palette();

    const QColor background = mHover && mExpandible ? ContainerStyle::expandingTitleHoveredBackground()
                                                    : ContainerStyle::expandingTitleBackground();
    // A QRect made from two points includes both, so this fills rows 0 to h - 2 and leaves the
    // last row to the lower border line.
    painter.fillRect(QRect(QPoint(0, 0), QPoint(width() - 1, h - 2)), background);

    if (mExpandible) {
        // Saved and restored so that antialiasing stays with the triangle and does not blur the
        // border lines.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette.color(QPalette::Text);
        painter.setPen(text);
        painter.setBrush(text);
        QPolygonF triangle;
        if (mShowDetails)
            triangle << QPointF(t, c - s / 3) << QPointF(t + s / 2, c - s / 3 + k) << QPointF(t + s, c - s / 3);
        else
            triangle << QPointF(c - s / 4, t) << QPointF(c - s / 4 + k, t + s / 2) << QPointF(c - s / 4, t + s);
        painter.drawPolygon(triangle, Qt::OddEvenFill);
        painter.restore();
    }

    QPen border(ContainerStyle::expandingTitleBorder(), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width whatever the painter's scale, and width 0 draws the thinnest
    // line.
    border.setCosmetic(true);
    painter.setPen(border);
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, h - 1, width() - 1, h - 1);
}

void GExpandingTitle::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    mHover = true;
    repaint();
}

void GExpandingTitle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mHover = false;
    repaint();
}

} // namespace vx
