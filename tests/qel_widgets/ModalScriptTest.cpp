// The window tests' script of modal answers: a dialog that closes itself at once, as the progress
// dialog over a run that ends at once does, is answered all the same.
#include "ModalScript.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

namespace {

// Opens a modal dialog whose close is queued before it shows, so that it closes in the first turn of
// its own loop. A run's progress dialog closes so when the run's end was queued before the dialog
// showed.
void openClosingAtOnce(const QString& title, QWidget* parent = nullptr)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    dialog.exec();
}

} // namespace

TEST(ModalScript, AnswersADialogThatClosesItselfAtOnce)
{
    for (const bool fromAStep : {false, true}) {
        SCOPED_TRACE(fromAStep ? "opened from the step of another dialog" : "opened by the flow");
        QStringList answered;
        const vxtest::ModalScript::Step note = [&answered](QWidget* dialog) { answered.append(dialog->windowTitle()); };
        vxtest::ModalScript script;
        if (fromAStep) {
            QDialog outer;
            outer.setWindowTitle(QStringLiteral("outer"));
            script
                .then([&](QWidget* dialog) {
                    note(dialog);
                    openClosingAtOnce(QStringLiteral("closing"), dialog);
                    outer.accept();
                })
                .then(note);
            // Only if the outer dialog was never answered.
            QTimer::singleShot(30000, &outer, &QDialog::reject);
            outer.exec();
            EXPECT_EQ(answered.join(QLatin1Char(' ')).toStdString(), "outer closing");
        } else {
            script.then(note);
            openClosingAtOnce(QStringLiteral("closing"));
            EXPECT_EQ(answered.join(QLatin1Char(' ')).toStdString(), "closing");
        }
        EXPECT_EQ(script.answered(), script.steps());
    }
}
