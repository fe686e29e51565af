#pragma once

#include <QDoubleSpinBox>

// A decimal spin box whose field may stand empty; it reports the text the user leaves in it.
class DoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit DoubleSpinBox(QWidget* parent);

    void clear() override;
    void setValue(double value);

signals:
    // Only changes made by a key or mouse press, and never the empty text.
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    QString mLastText;
};
