#pragma once

#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <QSpinBox>

class QFrame;

namespace vx {

class GPopupIcon;

// An integer spin box that shows a validation state in an icon inside its field. The wheel is left to
// the parent, so scrolling a form never changes a value by accident.
class GSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit GSpinBox(QWidget* parent);
    explicit GSpinBox(QFrame* parent);

    virtual void connectToProperty(QObject* object, const char* property) = 0;

    QLineEdit* internalLineEdit() const { return lineEdit(); }
    GPopupIcon* popupIcon() const { return mIcon; }
    bool isValid() const { return mValid; }
    void updateMargins();
    void updateButtonPositions();
    QSize sizeHint() const override;

public slots:
    void setError(const vx::GValidationStateList& list = GValidationStateList());

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void initBase();

    GPopupIcon* mIcon = nullptr;
    bool mValid = true;
};

} // namespace vx
