#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace vx {

// The row of buttons a wizard page carries, lined up at the right.
class GWizardButtons : public QWidget
{
public:
    explicit GWizardButtons(QWidget* parent = nullptr);

    QPushButton* addButton(const QString& text);
    void clearButtons();
    // Replaces the buttons; the row stays hidden until shown again.
    void setButtons(const QList<QString>& texts);
    bool isEmpty() const { return mButtons.isEmpty(); }
    QList<QPushButton*> buttons() const { return mButtons; }

private:
    QHBoxLayout* mLayout;
    QList<QPushButton*> mButtons;
};

} // namespace vx
