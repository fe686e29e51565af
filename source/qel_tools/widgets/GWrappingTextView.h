#pragma once

#include <QTextEdit>

namespace vx {

// Plain text shown as a word-wrapped label shows it, but a word too long for the line (an address, a
// path) is broken wherever the width ends rather than widening the window. The text itself stays as it
// is: the breaks are the view's, so what a user selects and copies is the text given. Read-only,
// selectable by mouse and keyboard, without frame, background or scroll bars; its height follows its
// width, as a word-wrapped label's does.
class GWrappingTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit GWrappingTextView(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The height of the text laid out `width` pixels wide.
    int textHeight(int width) const;

    QString shown;
};

} // namespace vx
