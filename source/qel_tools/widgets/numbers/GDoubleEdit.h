#pragma once

#include "qel_tools/widgets/numbers/GDoubleValidator.h"
#include "qel_tools/widgets/numbers/GNumberEdit.h"
#include "qel_tools/widgets/numbers/GSliderRange.h"

namespace vx {

// A decimal-number field with slider, optionally showing a percent sign.
class GDoubleEdit : public GNumberEdit
{
    Q_OBJECT

public:
    GDoubleEdit(QWidget* parent, bool percentage);
    ~GDoubleEdit() override;

    double value() const { return mValue; }
    // Program side: clamps to the range and emits nothing.
    void setValue(double value);
    void setRange(GSliderRange<double> range);
    // The text shown changes at the next update.
    void setPercentageFormat(bool on);

    // One decimal below 100, none from 100 on, without a trailing ".0".
    static QString formatValue(double value);

signals:
    void valueChanged(double value);

protected:
    void sliderMoved(int position) override;
    void textEdited(const QString& text) override;
    void lineEditFocusLost() override;
    void incrementValue() override;
    void decrementValue() override;
    void incrementValueLargeStep() override;
    void decrementValueLargeStep() override;

private:
    void setLineEditString();
    void step(double delta);

    GDoubleValidator mValidator;
    GSliderRange<double> mRange{1.0, 100.0};
    double mValue = 0.0;
    QString mSuffix;
};

} // namespace vx
