#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <QCheckBox>
#include <QPointer>

class QFrame;

namespace vx {

// A check box mirroring a boolean property. Pluggable checks judge the check state; their states show
// in an icon beside the box, and a state with an error is not written.
class GCheckBox : public QCheckBox, public GPluggableValidator<int>
{
    Q_OBJECT

public:
    explicit GCheckBox(QWidget* parent);
    explicit GCheckBox(QFrame* parent);
    ~GCheckBox() override;

    void init();
    void connectToProperty(QObject* object, const char* name);
    void displayErrors();
    void updateButtonPositions();
    GPopupIcon* popupIcon() const { return mIcon; }

public slots:
    void setError(vx::GValidationStateList states);
    void reValidate();
    void setValue(bool value);
    void updateProperty(int state);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    GPropertyLink mLink;
    QPointer<GPopupIcon> mIcon;
    GValidationStateList mOwnStates;
    GValidationStateList mExternalStates;
};

} // namespace vx
