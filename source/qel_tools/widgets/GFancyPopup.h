#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

class QLayout;

namespace vx {

// A borderless rounded popup with a caret at its top. It opens below an anchor rectangle, shifts
// sideways to stay 10 pixels inside the screen, and moves the caret the other way so it still points
// at the anchor's centre. Content goes into the container widget (setLayout installs there).
class GFancyPopup : public QWidget
{
    Q_OBJECT

public:
    explicit GFancyPopup(QWidget* parent);

    void setPen(const QPen& pen);
    void setBrush(const QBrush& brush);
    void setLayout(QLayout* layout);
    QWidget* containerWidget() const { return mContainer; }
    QWidget* owner() const { return mOwner; }
    // Pixels of the caret to the right of the popup's horizontal centre.
    int caretOffset() const { return mCaretOffset; }

    // position and size (global coordinates) are the anchor rectangle.
    void showAt(const QPoint& position, const QSize& size);
    QPainterPath getOutlinePath(const QRectF& rect) const;

signals:
    void enterWidget();
    void leaveWidget();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* mOwner;
    QWidget* mContainer;
    int mCaretOffset = 0;
    QBrush mBrush;
    QPen mPen;
};

} // namespace vx
