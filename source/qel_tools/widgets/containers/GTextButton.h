/*
 * Declares a button that draws its text in one of two colours and takes its size from that text.
 * setAlignment(), setText() and setPadding() repaint at once; the other setters only store their
 * value, which shows with the next paint.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vx {

// A flat button that paints only its text; in link mode it darkens and underlines under the mouse.
class GTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit GTextButton(QWidget* parent = nullptr);
    GTextButton(const QString& text, QWidget* parent = nullptr);

    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return mAlignment; }
    // The base setText() is not virtual, so a call through a QAbstractButton pointer does not come
    // here.
    void setText(const QString& text);
    void setPadding(int padding);
    int padding() const { return mPadding; }
    void setHoverColor(const QColor& color) { mHoverColor = color; }
    QColor hoverColor() const { return mHoverColor; }
    void setTextColor(const QColor& color) { mTextColor = color; }
    QColor textColor() const { return mTextColor; }
    void setHoverUnderline(bool underline) { mHoverUnderline = underline; }
    bool hoverUnderline() const { return mHoverUnderline; }
    void setIndent(int indent) { mIndent = indent; }
    int indent() const { return mIndent; }
    void setLinkMode();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Qt::Alignment mAlignment = Qt::AlignCenter;
    QColor mHoverColor;
    QColor mTextColor;
    bool mHoverUnderline = false;
    int mPadding = 2;
    // Moves only the left edge of the text area, so centred text shifts by half: an indent of 10
    // moves it by 5.
    int mIndent = 0;
};

} // namespace vx
