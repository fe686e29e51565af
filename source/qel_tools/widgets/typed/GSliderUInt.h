/*
 * Declares a slider whose incoming slot takes uint while its outgoing slot takes the int that
 * QSlider emits; both work on one property link.
 */
#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"

#include <QSlider>

namespace vx {

// A slider mirroring an unsigned property.
class GSliderUInt : public QSlider
{
    Q_OBJECT

public:
    explicit GSliderUInt(QWidget* parent);

    void init();
    void connectToProperty(QObject* object, const char* property);

protected slots:
    void updateProperty(int value);
    // The signature must stay the same as the string "setValue2(uint)" that connectToProperty()
    // passes on.
    void setValue2(uint value);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    GPropertyLink mLink;
};

} // namespace vx
