#pragma once

#include <QFrame>

namespace vx {

// A one-line label that shortens its text with an ellipsis and then offers the whole text as tool tip.
class ElidedLabel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isElided READ isElided NOTIFY elisionChanged)
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    void setText(const QString& text);
    QString text() const { return mText; }
    bool isElided() const { return mElided; }
    Qt::TextElideMode elideMode() const { return mElideMode; }

    // Breaks at spaces so no line grows past width characters (a single longer word stays whole).
    static QString wrapText(const QString& text, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);
    void elisionChanged(bool elided);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize hintForAdvance(int advance) const;

    QString mText;
    Qt::TextElideMode mElideMode;
    bool mElided = false;
};

} // namespace vx
