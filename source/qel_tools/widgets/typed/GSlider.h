/*
 * Declares a slider that holds a link to one property: updateProperty() is the way out to it, and
 * setValue2() is the way back in.
 */
#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"

#include <QSlider>

namespace vx {

// A slider mirroring an integer property.
class GSlider : public QSlider
{
    Q_OBJECT

public:
    explicit GSlider(QWidget* parent);

    void init();
    void connectToProperty(QObject* object, const char* name);

public slots:
    // connectToProperty() names this slot in a string, so a rename here must be repeated there;
    // the compiler does not check it.
    void setValue2(int value);

protected slots:
    void updateProperty(int value);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    GPropertyLink mLink;
};

} // namespace vx
