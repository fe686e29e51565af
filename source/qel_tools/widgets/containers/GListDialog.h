#pragma once

#include <QButtonGroup>
#include <QDialog>

#include <memory>

class Ui_GListDialog;

namespace vx {

// A modal message with a list of entries and a row of buttons; exec() returns the pressed button's id.
class GListDialog : public QDialog
{
    Q_OBJECT
public:
    GListDialog(QWidget* parent, const QString& title, const QString& text);
    ~GListDialog() override;

    void addButton(const QString& text, int id);
    void addEntry(const QString& text);
    void addEntry(const QIcon& icon, const QString& text);
    // Grows the dialog to show the entries, never beyond the active window (or 640 x 480 without one).
    void adaptListWidgetSize(const QString& text);

    Ui_GListDialog& form() const { return *mUi; }

private slots:
    void buttonClicked(int id);

private:
    std::unique_ptr<Ui_GListDialog> mUi;
    QButtonGroup mButtons;
    int mMaxEntryWidth = -1;
    int mEntryHeightSum = -1;
};

} // namespace vx
