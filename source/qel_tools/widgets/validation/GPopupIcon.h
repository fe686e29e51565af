#pragma once

#include "qel_tools/widgets/GIconWidget.h"
#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <QTimer>

namespace vx {

class GValidatingPopup;

// The small icon a validating widget shows inside itself for its most important state. With the mouse
// over it, a balloon lists every state that is not ignored, with their buttons.
class GPopupIcon : public GIconWidget
{
    Q_OBJECT

public:
    explicit GPopupIcon(QWidget* parent);
    ~GPopupIcon() override;

    void setValidationList(const GValidationStateList& list);
    const GValidationStateList& validationList() const { return mList; }
    void setError(const QString& message);
    void setWarning(const QString& key, const QString& message);
    void setInfo(const QString& key, const QString& message);

    static GValidationStateList filterIgnoredStates(const GValidationStateList& list);
    int getMostImportantState() const;
    void setIconForState(GValidationState::State state);
    bool hasSomethingToDisplay() const { return !mList.isEmpty(); }

    GValidatingPopup* popup() const { return mPopup; }
    void updateAndShowPopup();

signals:
    void revalidate();

public slots:
    void disableTimeout();
    void hideNow();
    void hideWithTimeout();
    void refilterValidationList();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void configureWidget();
    void connectSignalsAndSlots();

    GValidationStateList mList;
    GValidatingPopup* mPopup = nullptr;
    QTimer mTimer;
};

} // namespace vx
