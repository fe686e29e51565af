#pragma once

#include "qel_tools/widgets/validation/GValidationStateList.h"

#include <QColor>
#include <QLineEdit>

#include <memory>

namespace vx {

class GBaseValidatingLineEditPrivate;

// A line edit that checks its text on every change: a subclass says which states a text has, and the
// edit reduces them to one of four states, colours its text and announces changes of validity.
class GBaseValidatingLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString initialText READ initialText WRITE setInitialTextProperty NOTIFY initialTextChanged)
    Q_PROPERTY(QColor errorColor READ errorColor WRITE setErrorColor NOTIFY errorColorChanged)

public:
    enum EditState
    {
        Invalid = 0,
        Unchanged = 1,
        ValidWithRemarks = 2,
        Valid = 3
    };

    explicit GBaseValidatingLineEdit(QWidget* parent);
    ~GBaseValidatingLineEdit() override;

    QString initialText() const;
    // The initial text is shown grey and counts as neither valid nor invalid.
    void setInitialText(const QString& text, bool force = false);
    QColor errorColor() const;
    void setErrorColor(const QColor& color);

    int state() const;
    bool isValid() const;
    bool displayIcon() const;
    GValidationStateList errorMessage() const;
    void triggerChanged();

    virtual GValidationStateList validate(const QString& text) = 0;

    static QColor textColor(const QWidget* widget);
    // Only the active colour group changes: an inactive window keeps its normal text colour.
    static void setTextColor(QWidget* widget, const QColor& color);

signals:
    void stateChanged();
    void validChanged(bool validState);
    void validReturnPressed();
    void initialTextChanged(const QString& text);
    void errorColorChanged(const QColor& color);

public slots:
    void reValidate();
    virtual void slotReturnPressed();
    virtual void slotChanged(const QString& t);

private:
    void setInitialTextProperty(const QString& text) { setInitialText(text, false); }

    std::unique_ptr<GBaseValidatingLineEditPrivate> d;
};

} // namespace vx
