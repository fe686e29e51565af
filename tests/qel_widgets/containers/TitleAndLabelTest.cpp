/*
 * Checks the text widgets of the containers: the expanding title with its triangle, the text
 * button and the eliding label. What the title paints is judged by single pixels of a grabbed
 * image, the others by size hints, colours, signals and tool tips. ElidedLabel settles its elision
 * while painting, so its tests call grab after a resize before they look at the state.
 */
#include "HostileNames.h"
#include "SeenText.h"

#include "qel_tools/widgets/containers/ContainerStyle.h"
#include "qel_tools/widgets/containers/ElidedLabel.h"
#include "qel_tools/widgets/containers/GExpandingTitle.h"
#include "qel_tools/widgets/containers/GTextButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

QColor pixelAt(QWidget& widget, int x, int y)
{
    // The image can have more pixels than the widget has units. Adding 0.5 aims at the middle of a
    // unit: at a ratio of 2, x = 19 reads image column 39.
    const QImage image = widget.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
}

bool isBackground(QColor c)
{
    const QColor bg = ContainerStyle::expandingTitleBackground();
    // A tolerance of 7 per channel absorbs small differences in the painted colour.
    return qAbs(c.red() - bg.red()) < 8 && qAbs(c.green() - bg.green()) < 8 && qAbs(c.blue() - bg.blue()) < 8;
}

} // namespace

TEST(ExpandingTitleTest, TriangleIndentAndClickFlipsIt)
{
    // No text, so only the triangle can colour the pixels looked at.
    GExpandingTitle title{QString()};
    // The fixed size keeps the triangle where the pixel positions below expect it.
    title.setFixedSize(200, 30);
    title.show();
    QSignalSpy toggled(&title, &GExpandingTitle::toggleDetails);

    // Pointing right: the tip is filled, the place the downward triangle's corner would be is not.
    EXPECT_FALSE(isBackground(pixelAt(title, 19, 15)));
    EXPECT_TRUE(isBackground(pixelAt(title, 11, 13)));
    // The text is indented by 18 to leave room for the triangle.
    EXPECT_EQ(title.titleButton()->indent(), 18);

    QTest::mouseClick(title.titleButton(), Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.last().first().toBool());
    EXPECT_TRUE(isBackground(pixelAt(title, 19, 15)));
    EXPECT_FALSE(isBackground(pixelAt(title, 11, 13)));

    title.setShowDetails(false);
    // Only clicks are reported; a change made through code leaves the count alone.
    EXPECT_EQ(toggled.count(), 1);

    // Not expandible: no triangle, the text starts at the left, a click still reports.
    title.setExpandible(false);
    EXPECT_TRUE(isBackground(pixelAt(title, 19, 15)));
    EXPECT_EQ(title.titleButton()->indent(), 0);
    QTest::mouseClick(title.titleButton(), Qt::LeftButton);
    EXPECT_EQ(toggled.count(), 2);
}

TEST(ExpandingTitleTest, HeightFollowsTheTextPlusPadding)
{
    GExpandingTitle title(QStringLiteral("Options"));
    EXPECT_EQ(title.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(title.titleButton()->sizeHint().height(),
              title.titleButton()->fontMetrics().boundingRect(QStringLiteral("Options")).height() + 10);
    EXPECT_EQ(title.title(), QStringLiteral("Options"));
}

TEST(TextButtonTest, LinkModeDarkensTheLinkColour)
{
    GTextButton button(QStringLiteral("More"));
    const QColor text = button.palette().color(QPalette::Text);
    EXPECT_EQ(button.textColor(), text);
    EXPECT_EQ(button.hoverColor(), text);
    button.setLinkMode();
    const QColor link = button.palette().color(QPalette::Link);
    // Qt divides the brightness by the factor over 100, so 150 gives two thirds of it and 200,
    // used for hovering, gives half.
    EXPECT_EQ(button.textColor(), link.darker(150));
    EXPECT_EQ(button.hoverColor(), link.darker(200));
    EXPECT_TRUE(button.hoverUnderline());
    button.setIndent(7);
    const QRect bounds = button.fontMetrics().boundingRect(QStringLiteral("More"));
    // The 2 is added in both directions, the indent to the width only. A text of 30 by 12 would
    // give 39 by 14.
    EXPECT_EQ(button.sizeHint(), QSize(bounds.width() + 2 + 7, bounds.height() + 2));
}

TEST(ElidedLabelTest, NarrowedLabelElidesAndOffersTheWholeTextOnce)
{
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text = text.trimmed();
    ElidedLabel label(text);
    label.show();
    QSignalSpy changed(&label, &ElidedLabel::elisionChanged);
    label.grab();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(label.isElided());

    label.resize(80, label.height());
    label.grab();
    // Painting again at the same size must not send the signal a second time.
    label.grab();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.last().first().toBool());
    EXPECT_TRUE(label.property("isElided").toBool());
    EXPECT_EQ(label.toolTip(), ElidedLabel::wrapText(text, 100));
    // The text has 199 characters, so wrapping at 100 needs at least one line break.
    EXPECT_TRUE(label.toolTip().contains(QLatin1Char('\n')));

    // Ten more than the preferred width lets the whole text fit, which ends the elision and clears
    // the tool tip.
    label.resize(label.sizeHint().width() + 10, label.height());
    label.grab();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.last().first().toBool());
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_EQ(label.minimumSizeHint().width(), label.contentsMargins().left() + label.contentsMargins().right() + 100);
}

// Regression: the tool tip guessed its format, so a text that looked like markup showed a bold "B" or a
// picture in place of the label's own words.
TEST(ElidedLabelTest, TheToolTipOffersTheTextAsTheLabelPaintsIt)
{
    for (const QString& name : vxtest::markupNames()) {
        SCOPED_TRACE(name.toStdString());
        // The added words make even a short name too wide for 60 pixels, so each label elides and
        // has a tool tip to compare.
        const QString text = name + QStringLiteral(" is a name longer than the label is wide");
        ElidedLabel label(text);
        label.show();
        label.resize(60, label.height());
        label.grab();
        ASSERT_TRUE(label.isElided());
        EXPECT_EQ(vxtest::seenToolTip(label.toolTip()), text);
    }
}

TEST(ElidedLabelTest, WrapTextCountsCharacters)
{
    struct Case
    {
        QString text;
        int width;
        QString expected;
    };
    // A word joins the line if the line and the word, without the space between them, stay within
    // the width. At width 7, aaaa and bbb make exactly 7 and share a line, though it is then 8
    // long; cc would go past the limit and starts the next. A word longer than the width is kept
    // whole on its own line.
    const Case cases[] = {
        {QStringLiteral("short"), 10, QStringLiteral("short")},
        {QStringLiteral("aaa bbb ccc"), 7, QStringLiteral("aaa bbb\nccc")},
        // The separating space is not counted.
        {QStringLiteral("aaaa bbb cc"), 7, QStringLiteral("aaaa bbb\ncc")},
        {QStringLiteral("averyverylongword x"), 5, QStringLiteral("averyverylongword\nx")},
        // Empty parts at the start are appended while the line is still empty.
        {QStringLiteral("  abc defgh"), 5, QStringLiteral("abc\ndefgh")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElidedLabel::wrapText(c.text, c.width), c.expected) << c.text.toStdString();
}
