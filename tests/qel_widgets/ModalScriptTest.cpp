// The window tests' script of modal answers: a dialog that closes itself at once, as the progress
// dialog over a run that ends at once does, is answered all the same.
#include "ModalScript.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>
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

// A step that opens a box over its dialog, and runs the loop once the box's step closed it, as a step
// that waits for the flow does: the dialog, on top again meanwhile, is not answered again while its own
// step runs. Its next step comes after, if the step left it up, and none if the step closed it. The
// loop runs for longer than the watch's fallback looks for a dialog on top, which on a loaded machine
// may come late, just after a box closed.
TEST(ModalScript, AnswersADialogOnTopAgainOnlyOnceItsStepEnded)
{
    for (const bool closesItsDialog : {true, false}) {
        SCOPED_TRACE(closesItsDialog ? "the step closes its dialog" : "the step leaves its dialog up");
        QStringList taken;
        QDialog outer;
        outer.setWindowTitle(QStringLiteral("outer"));
        vxtest::ModalScript script;
        script
            .then([&](QWidget* dialog) {
                taken.append(dialog->windowTitle());
                QDialog box(dialog);
                box.setWindowTitle(QStringLiteral("box"));
                box.exec();
                QTimer turned;
                turned.setSingleShot(true);
                QSignalSpy spy(&turned, &QTimer::timeout);
                turned.start(50);
                spy.wait();
                taken.append(QStringLiteral("end"));
                if (closesItsDialog)
                    outer.accept();
            })
            .then([&](QWidget* dialog) {
                taken.append(dialog->windowTitle());
                qobject_cast<QDialog*>(dialog)->accept();
            });
        if (!closesItsDialog) {
            script.then([&](QWidget* dialog) {
                taken.append(dialog->windowTitle());
                outer.accept();
            });
        }
        QTimer::singleShot(30000, &outer, &QDialog::reject);
        outer.exec();
        EXPECT_EQ(taken.join(QLatin1Char(' ')).toStdString(),
                  closesItsDialog ? "outer box end" : "outer box end outer");
        EXPECT_EQ(script.answered(), script.steps());
    }
}

// A dialog opened again, nothing in between, is answered each time it shows.
TEST(ModalScript, AnswersADialogEachTimeItShows)
{
    QDialog dialog;
    vxtest::ModalScript script;
    int answers = 0;
    const vxtest::ModalScript::Step accept = [&](QWidget*) {
        ++answers;
        dialog.accept();
    };
    script.then(accept).then(accept);
    for (int time = 0; time < 2; ++time) {
        QTimer::singleShot(30000, &dialog, &QDialog::reject);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    }
    EXPECT_EQ(answers, 2);
}
