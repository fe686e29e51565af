#pragma once

#include <QSpinBox>

// An integer spin box whose field may stand empty; it reports the text the user leaves in it.
class SpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget* parent);

    void clear() override;
    void setValue(int value);

signals:
    // Only changes made by a key or mouse press, and never the empty text.
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    QString mLastText;
};
