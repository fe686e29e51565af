#pragma once

#include "ModalWindowWatch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFileDialog;
class QMenu;
class QMessageBox;

class QLineEdit;

namespace vxtest {

// Answers the modal dialogs a flow opens, one step per dialog, in order, as the user would: each
// dialog that comes on top while the script is alive (see ModalWindowWatch) goes to the next step, a
// dialog that closes itself as soon as it shows as well, and each time it shows; so does a dialog on top
// again once a box over it closed and its own step has ended. A dialog for which no step is left fails
// the test and is closed. Only the newest script alive answers, so a test can run one flow after
// another.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget*)>;

    ModalScript();
    ~ModalScript() override;

    ModalScript& then(Step step);
    // Steps taken so far; equals the number of steps once the script ran through.
    int answered() const { return mNext; }
    int steps() const { return int(mSteps.size()); }
    // Runs the event loop until every step has been taken: a flow whose dialogs run no loop of their own
    // returns before they are answered. The events the last answer posted are handled too. False when
    // they were not all taken in time.
    bool ranThrough(int timeoutMs = 30000) const;

private:
    // Whether the script took the dialog: only the newest script does.
    bool answer(QWidget* modal);

    QList<Step> mSteps;
    int mNext = 0;
    ModalScript* mPrevious = nullptr;
    ModalWindowWatch mWatch;
};

// What a message box showed.
struct SeenMessageBox
{
    QString text;
    QString informativeText;
    QStringList buttons; // texts of the standard buttons, in the box's order
    QString defaultButton;
    bool hasIcon = true;
    bool hasParent = true;
    QString title;
    QPointer<QWidget> parent;
    Qt::WindowModality modality = Qt::NonModal;
};

// What a file dialog showed.
struct SeenFileDialog
{
    QString caption;
    QString directory;
    QStringList nameFilters;
    bool saving = false;
    bool confirmsOverwrite = false;
    QString fileName; // what the name field held when the dialog opened
};

// Stands for another project window in the modality checks: a window with a "File" menu.
class WindowWithMenu : public QWidget
{
public:
    WindowWithMenu();
    QMenu* menu() const { return mMenu; }

private:
    QMenu* mMenu;
};

// Whether the window still takes the user's clicks while a modal window is open: a click on its first
// menu (sent through the platform, as a user's click comes, so that modality applies) opens that menu.
// The menu is closed again before returning. A check that the menu stays shut waits `waitMs` for it.
bool menuOpensOnClick(QWidget* window, int waitMs = 2000);

// With the dialog open, notes whether `other` (another project window) still opens its menu on a click,
// then takes `step`.
ModalScript::Step checkingOtherWindow(QWidget* other, bool* usable, ModalScript::Step step);

// Looks at the box and clicks the button with the standard role given.
ModalScript::Step clickMessageBox(int standardButton, SeenMessageBox* seen = nullptr);
// Types path into Qt's file dialog and presses Return.
ModalScript::Step typeIntoFileDialog(const QString& path, SeenFileDialog* seen = nullptr);
// Presses Escape in the file dialog.
ModalScript::Step cancelFileDialog(SeenFileDialog* seen = nullptr);
// Runs action first, then the step.
ModalScript::Step withAction(std::function<void()> action, ModalScript::Step step);

// Selects the field's text and pastes `text` over it as a user does, through the clipboard and Ctrl+V.
// Any text goes in so, where QTest::keyClicks types ASCII only (a checkout's path may hold any letter).
void pasteOver(QLineEdit* edit, const QString& text);

} // namespace vxtest
