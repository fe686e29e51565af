#pragma once

#include "qel_tools/widgets/numbers/GIntValidator.h"
#include "qel_tools/widgets/numbers/GNumberEdit.h"
#include "qel_tools/widgets/numbers/GSliderRange.h"

#include <QByteArray>
#include <QPointer>

namespace vx {

// A whole-number field with slider, optionally showing a percent sign or taking powers of two only,
// optionally bound to a Qt property of another object.
class GIntEdit : public GNumberEdit
{
    Q_OBJECT

public:
    GIntEdit(QWidget* parent, bool percentage, bool potOnly);
    ~GIntEdit() override;

    int value() const { return mValue; }
    // Program side: clamps to the range and emits nothing.
    void setValue(int value);
    void setRange(GSliderRange<int> range);
    const GSliderRange<int>& range() const { return mRange; }
    void moveSlider(int steps);
    void connectToProperty(QObject* object, const char* property);

signals:
    void valueChanged(int value);

public slots:
    void updateProperty(int value);
    void updateWidget(int value);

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
    void step(int delta);
    // In powers-of-two mode a step goes to the next (up) or previous power of two inside the range.
    void stepPowerOfTwo(bool up);
    QList<int> powersOfTwoInRange() const;
    // The power of two inside the range closest to value; 0 when the range holds none.
    int nearestPowerOfTwoInRange(int value) const;

    GIntValidator mValidator;
    GSliderRange<int> mRange;
    int mValue = 0;
    QString mSuffix;
    QPointer<QObject> mObject;
    QByteArray mProperty;
};

} // namespace vx
