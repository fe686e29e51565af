#pragma once

#include <QHash>
#include <QTextEdit>

namespace vx {

// Plain text shown as a word-wrapped label shows it, but a word too long for the line (an address, a
// path) is broken wherever the width ends rather than widening the window. The text itself stays as it
// is: the breaks are the view's, so what a user selects and copies is the text given, character for
// character (a no-break space stays one, and no line break is added). Read-only, selectable by mouse and
// keyboard, without frame, background or scroll bars; its height follows its width, as a word-wrapped
// label's does, up to a limit when one is set, beyond which the text scrolls. It may show rich text too,
// for a panel that lists its lines.
class GWrappingTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit GWrappingTextView(const QString& text, QWidget* parent = nullptr);
    // Without a text yet, as a form builds it.
    explicit GWrappingTextView(QWidget* parent);

    void setText(const QString& text);
    // Shows `html` (whose names the caller has escaped) in place of a plain text.
    void setRichText(const QString& html);
    QString text() const;
    // The width the view asks for, in average characters, at most (60 unless set), and the least it
    // can be laid out at (the same unless set lower: a panel beside other widgets narrows with them).
    void setLineChars(int wrapChars, int leastChars);
    // At most `pixels` tall (0, the default: no limit): a text taller than that scrolls, with a vertical
    // scroll bar.
    void setHeightLimit(int pixels);
    int heightLimit() const { return limit; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The selected characters as they are: Qt's own copy hands on the document's plain text, in which a
    // no-break space is a space and a paragraph's end a line feed.
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The height of the text laid out `width` pixels wide.
    int textHeight(int width) const;
    // The width of the text's longest line.
    int naturalWidth() const;
    // `measure` holding the shown text in the view's font, without margin: of a plain text its first
    // `paragraphs` paragraphs when that is not -1.
    void fill(QTextDocument& measure, qsizetype paragraphs = -1) const;
    // Whether the text laid out `width` pixels wide is taller than `height`.
    bool tallerThan(int width, int height) const;
    // Whether the text, laid out `width` pixels wide with its margins, is taller than the limit.
    bool scrollsAt(int width) const;
    // Forgets the sizes measured for another text or font.
    void forgetMeasures();

    QString shown;
    bool rich = false;
    int wrapChars;
    int leastChars;
    int limit = 0;
    // A long text takes long to lay out, and the layout asks for its sizes many times over.
    mutable QHash<int, int> heights; // the text's height by its width
    mutable int natural = -1;
};

} // namespace vx
