/*
 * Gives the typed combo boxes their common base. Subclasses override validate() to judge the text,
 * indexChanged() to react to a chosen item and emitValueChanged() to hand the value on as their
 * own type. The number and enum boxes call the base emitValueChanged() first, then write their
 * property and emit their typed signal.
 */
#pragma once

#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <QComboBox>
#include <QPalette>

class QFrame;
class QGroupBox;

namespace vx {

class GPopupIcon;

// A combo box that validates its current text, shows the result in an icon and in red text, can stand
// for several differing values at once, and announces accepted changes.
class GComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit GComboBox(QWidget* parent);
    explicit GComboBox(QFrame* parent);
    explicit GComboBox(QGroupBox* parent);

    void setError(const QString& message);
    void setError(const GValidationStateList& list);
    void setValidationErrors(const GValidationStateList& list);
    void displayErrors();
    void updateMargins();
    void updateButtonPositions();

    bool isValid() const { return mValid; }
    bool allowEmpty() const { return mAllowEmpty; }
    bool isMultiState() const { return mMultiState; }
    // Stores the flag and nothing more; the text on show is not judged again here.
    void setAllowEmpty(bool allow) { mAllowEmpty = allow; }
    void disableNotifications(bool disable) { mNotificationsDisabled = disable; }
    GPopupIcon* popupIcon() const { return mIcon; }

signals:
    void valueAccepted();

public slots:
    // The index can be -1, meaning that no item is selected, so an override has to cope with it.
    virtual void indexChanged(int index);
    void textEdited(QString string);
    void validateAndNotify(QString text);
    virtual void doValidate(const QString& text);
    void reValidate();
    void setMultiState(bool isMulti, QString placeholderText);

public:
    // An empty list means no objection. GNumberComboBox converts the text to a number only after
    // this base check has returned an empty list.
    virtual GValidationStateList validate(const QString& text);
    virtual void emitValueChanged();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initGComboBox();
    void notifyIfValid();

    bool mValid = true;
    bool mMultiState = false;
    bool mNotificationsDisabled = false;
    bool mAllowEmpty = false;
    bool mUpdatingMultiState = false;
    GPopupIcon* mIcon = nullptr;
    QPalette mNormalPalette;
    QPalette mErrorPalette;
    GValidationStateList mExternalErrors;
    GValidationStateList mValidationErrors;
};

} // namespace vx
