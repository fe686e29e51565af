/*
 * Plays a prepared list of steps against the modal dialogs a flow opens, and supplies ready-made
 * steps for message boxes and file dialogs. The window watch calls answer(), which hands the
 * dialog to the next step; a step records what the dialog showed, then closes it with simulated
 * input. Scripts alive together form a chain through gNewest, and only its head answers. A dialog
 * of the wrong kind or beyond the last step fails the test and is closed, so that the flow's own
 * modal loop can end.
 */
#include "ModalScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace vxtest {

namespace {

// The script that answers now; each holds the one before it in mPrevious, so the end of the newest
// lets the earlier one answer again.
ModalScript* gNewest = nullptr;

void closeUnexpected(QWidget* widget)
{
    // reject() ends a dialog's loop even where close() would be ignored, as by a message box
    // without an escape button.
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

} // namespace

ModalScript::ModalScript()
    : mPrevious(gNewest)
    , mWatch([this](QWidget* modal) { return answer(modal); })
{
    gNewest = this;
}

ModalScript::~ModalScript()
{
    if (gNewest == this)
        gNewest = mPrevious;
}

ModalScript& ModalScript::then(Step step)
{
    mSteps.append(std::move(step));
    return *this;
}

bool ModalScript::ranThrough(int timeoutMs) const
{
    // mNext counts steps begun, not finished, and a script without steps passes at once.
    if (!QTest::qWaitFor([this] { return mNext >= mSteps.size(); }, timeoutMs))
        return false;
    // What the last answer posted (a file dialog's answer goes on from the event loop) is handled too.
    QCoreApplication::processEvents();
    return true;
}

bool ModalScript::answer(QWidget* modal)
{
    // Refusing leaves the showing untaken in the watch, which offers it again, so an older script
    // can still take it once it is the newest.
    if (gNewest != this)
        return false;
    // With two steps, the third dialog arrives at mNext == 2 and lands here.
    if (mNext >= mSteps.size()) {
        // A dialog the flow should not have opened: fail, and close it so the flow can end.
        ADD_FAILURE() << "unexpected modal dialog " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\"";
        closeUnexpected(modal);
        return true;
    }
    // The index moves on before the step runs, because a step may open another dialog and wait in
    // it: while step 0 runs, mNext is already 1, so the nested dialog gets step 1. The copy keeps
    // the running step valid if then() grows the list meanwhile.
    const Step step = mSteps.at(mNext++);
    step(modal);
    return true;
}

WindowWithMenu::WindowWithMenu()
{
    auto* bar = new QMenuBar(this);
    mMenu = bar->addMenu(QStringLiteral("File"));
    mMenu->addAction(QStringLiteral("Open..."));
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    resize(400, 300);
}

bool menuOpensOnClick(QWidget* window, int waitMs)
{
    auto* bar = window->findChild<QMenuBar*>();
    // The click goes to the native window, which exists only once the widget has been created on
    // the platform.
    if (!bar || bar->actions().isEmpty() || !window->windowHandle())
        return false;
    QAction* first = bar->actions().constFirst();
    QMenu* menu = first->menu();
    // The click position must be in window coordinates, while actionGeometry() is in those of the
    // bar.
    const QPoint at = bar->mapTo(window, bar->actionGeometry(first).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    const bool opened = menu && QTest::qWaitFor([menu] { return menu->isVisible(); }, waitMs);
    if (menu && menu->isVisible())
        menu->close();
    return opened;
}

ModalScript::Step checkingOtherWindow(QWidget* other, bool* usable, ModalScript::Step step)
{
    // `usable` is written only when the step runs, so it must live until then; a blocked window
    // costs the full default wait of 2000 ms.
    return [other, usable, step](QWidget* widget) {
        *usable = menuOpensOnClick(other);
        step(widget);
    };
}

ModalScript::Step clickMessageBox(int standardButton, SeenMessageBox* seen)
{
    return [standardButton, seen](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            ADD_FAILURE() << "expected a message box, found " << widget->metaObject()->className();
            closeUnexpected(widget);
            return;
        }
        // Read before the click, which closes the box.
        if (seen) {
            seen->text = box->text();
            seen->informativeText = box->informativeText();
            seen->buttons.clear();
            for (QAbstractButton* button : box->buttons())
                seen->buttons.append(button->text());
            seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // A custom pixmap leaves icon() at NoIcon, so both are asked.
            seen->hasIcon = box->icon() != QMessageBox::NoIcon || !box->iconPixmap().isNull();
            seen->hasParent = box->parentWidget() != nullptr;
            seen->title = box->windowTitle();
            seen->parent = box->parentWidget();
            seen->modality = box->windowModality();
        }
        QAbstractButton* button = box->button(QMessageBox::StandardButton(standardButton));
        if (!button) {
            ADD_FAILURE_AT(__FILE__, __LINE__);
            // Without the button the box would stay open and hold up the flow.
            box->reject();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

namespace {

// Shared by the file dialog steps: null means the failure is already reported and the widget
// closed, so the caller just returns.
QFileDialog* lookAtFileDialog(QWidget* widget, SeenFileDialog* seen)
{
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (!dialog) {
        ADD_FAILURE() << "expected a file dialog, found " << widget->metaObject()->className();
        closeUnexpected(widget);
        return nullptr;
    }
    if (seen) {
        seen->caption = dialog->windowTitle();
        seen->directory = dialog->directory().absolutePath();
        seen->nameFilters = dialog->nameFilters();
        seen->saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen->confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            seen->fileName = edit->text();
    }
    return dialog;
}

} // namespace

ModalScript::Step typeIntoFileDialog(const QString& path, SeenFileDialog* seen)
{
    return [path, seen](QWidget* widget) {
        QFileDialog* dialog = lookAtFileDialog(widget, seen);
        if (!dialog)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE_AT(__FILE__, __LINE__);
            dialog->reject();
            return;
        }
        // Typed into the dialog the user works in: a name field without the focus takes the name of the
        // file its list selects for the text (one of that name in the folder shown) in place of the text.
        dialog->activateWindow();
        // The result is dropped: if activation times out, the path is entered all the same.
        static_cast<void>(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        edit->selectAll();
        // The whole path at once: typed key by key it would open the completer's popup.
        edit->insert(path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

void pasteOver(QLineEdit* edit, const QString& text)
{
    // Replaces the clipboard's content and does not restore it.
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

ModalScript::Step cancelFileDialog(SeenFileDialog* seen)
{
    return [seen](QWidget* widget) {
        if (QFileDialog* dialog = lookAtFileDialog(widget, seen))
            QTest::keyClick(dialog, Qt::Key_Escape);
    };
}

ModalScript::Step withAction(std::function<void()> action, ModalScript::Step step)
{
    return [action, step](QWidget* widget) {
        action();
        step(widget);
    };
}

} // namespace vxtest
