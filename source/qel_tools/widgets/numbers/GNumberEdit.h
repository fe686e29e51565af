#pragma once

#include <QKeySequence>
#include <QWidget>

class QLineEdit;
class QSlider;

namespace vx {

// A slider and a narrow line edit side by side, showing one number. The subclasses hold the value, the
// validator and the slider range; this base owns the children, their style, the keys and the focus, and
// tells a user's slider move from one the program made.
class GNumberEdit : public QWidget
{
    Q_OBJECT

public:
    explicit GNumberEdit(QWidget* parent);
    ~GNumberEdit() override;

    QLineEdit* lineEdit() const { return mLineEdit; }
    QSlider* slider() const { return mSlider; }

    void setSliderResolution(int resolution);
    // Moves the slider without calling sliderMoved.
    void setSliderPos(int position);
    void clear();
    void updateLineEditStyle();
    void sliderValueChanged(int position);
    void updateInnerWidgetName(const QString& name);
    void createShortcut(QKeySequence key, void (GNumberEdit::*member)());
    void removeFocusFromLineEdit();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    virtual void sliderMoved(int position) = 0;
    virtual void textEdited(const QString& text) = 0;
    virtual void lineEditFocusLost() = 0;
    virtual void incrementValue() = 0;
    virtual void decrementValue() = 0;
    virtual void incrementValueLargeStep() = 0;
    virtual void decrementValueLargeStep() = 0;

private:
    QSlider* mSlider;
    QLineEdit* mLineEdit;
    int mLastSliderPosition = -1;
};

} // namespace vx
