/*
 * Answers modal dialogs from inside a test: while the calling code waits in a dialog's event loop,
 * a 10 ms timer still fires and hands the open dialog to the next queued step. Steps run in the
 * order then() added them, one for each dialog. The step factories click a message box button,
 * type a path into a file dialog or cancel it, and can first copy what the dialog shows into the
 * caller's struct. That struct is held by pointer, so it must outlive the step.
 */
#include "ModalScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace vxtest {

ModalScript::ModalScript()
{
    mTimer.setInterval(10);
    connect(&mTimer, &QTimer::timeout, this, &ModalScript::poll);
    mTimer.start();
}

ModalScript::~ModalScript() = default;

ModalScript& ModalScript::then(Step step)
{
    mSteps.append(std::move(step));
    return *this;
}

void ModalScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // An answered dialog can stay active for several ticks; without the mLastAnswered test it
    // would use up the next step as well. Dialogs that come after the last step are left open.
    if (!modal || !modal->isVisible() || modal == mLastAnswered || mNext >= mSteps.size())
        return;
    mLastAnswered = modal;
    const Step step = mSteps.at(mNext++);
    step(modal);
}

ModalScript::Step clickMessageBox(int standardButton, SeenMessageBox* seen)
{
    return [standardButton, seen](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            ADD_FAILURE_AT(__FILE__, __LINE__);
            return;
        }
        if (seen) {
            seen->text = box->text();
            seen->informativeText = box->informativeText();
            // A struct used for several boxes would otherwise collect the buttons of all of them.
            seen->buttons.clear();
            for (QAbstractButton* button : box->buttons())
                seen->buttons.append(button->text());
            seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen->hasIcon = box->icon() != QMessageBox::NoIcon || !box->iconPixmap().isNull();
            seen->hasParent = box->parentWidget() != nullptr;
        }
        QAbstractButton* button = box->button(QMessageBox::StandardButton(standardButton));
        if (!button) {
            ADD_FAILURE_AT(__FILE__, __LINE__);
            // Closed here because poll() offers the same dialog to no further step while it stays
            // up, and the code that opened it would keep waiting.
            box->reject();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

namespace {

QFileDialog* lookAtFileDialog(QWidget* widget, SeenFileDialog* seen)
{
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (!dialog) {
        ADD_FAILURE_AT(__FILE__, __LINE__);
        return nullptr;
    }
    if (seen) {
        seen->caption = dialog->windowTitle();
        seen->directory = dialog->directory().absolutePath();
        seen->nameFilters = dialog->nameFilters();
        seen->saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen->confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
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
        // This is the object name of the line edit in Qt's own file dialog; a native dialog has no
        // such child and ends in the failure below.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE_AT(__FILE__, __LINE__);
            dialog->reject();
            return;
        }
        edit->setFocus();
        edit->selectAll();
        // The whole path at once: typed key by key it would open the completer's popup.
        edit->insert(path);
        QTest::keyClick(edit, Qt::Key_Return);
    };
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
        // The action runs while the dialog is still open, before the step answers it.
        action();
        step(widget);
    };
}

} // namespace vxtest
