#include "app/sidebars/PackerDialog.h"

#include "export/Exporter.h"
#include "export/PackerJob.h"
#include "export/RunStopped.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace vx {

PackerDialog::PackerDialog(QWidget* parent)
    : QProgressDialog(parent)
{
    connect(&mWatcher, &QFutureWatcher<void>::finished, this, &PackerDialog::taskFinished);
    connect(this, &PackerDialog::progress, this, &PackerDialog::setProgress, Qt::QueuedConnection);
    // The run's texts name atlas files as they are written: text, never markup.
    auto* label = new QLabel(this);
    WidgetText::setPlainText(label, tr("Collecting polygon data..."));
    setLabel(label);
    mBar = new QProgressBar(this);
    setBar(mBar);
    setMaximum(100);
    setCancelButton(nullptr);
    setAutoClose(false);
    // Only the project window being packed waits; the program's other windows go on working.
    setWindowModality(Qt::WindowModal);
    // A stop signal ends the event loop, and the program then waits for the pool before any window goes:
    // the run is stopped as the loop ends, so that the program ends at once, its output folder as it was.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { mStop.stop = true; });
}

PackerDialog::~PackerDialog()
{
    mStop.stop = true;
    waitForTask();
}

bool PackerDialog::isRunning() const
{
    return mWatcher.future().isValid() && !mWatcher.isFinished();
}

void PackerDialog::pack(const QSharedPointer<Project>& project)
{
    // The run packs the project as it is now, from a copy made here: the window goes on changing its own
    // (an add going on attaches its models meanwhile), and the pool thread reads nothing of it. What the
    // run tells of the models' scenes is read here too.
    mProject = project->copyForRun();
    mStartEvent = PackerJob::startEventOf(*project);
    // A project of no model, and two models saved under one name, would fail only at export, after the
    // output folder was made or the whole packing: refused here, from the file names alone, before the
    // dialog shows.
    QStringList models;
    for (const GraphicsModelFile* file : mProject->modelFilesToPack())
        models.append(file->filename(false));
    try {
        Exporter::checkModelsGiven(models);
        Exporter::checkModelNames(models);
    } catch (const Error& e) {
        mFailure = TerminalText::joinedLines(e.lines());
        showFailure();
        return;
    }
    // The copy stays this dialog's, which waits for the task before it goes: the copy goes on this thread.
    mWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [this] { packerTask(mProject); }));
    open();
}

void PackerDialog::taskFinished()
{
    accept();
    if (mFailure)
        showFailure();
    else
        endRun();
}

void PackerDialog::showFailure()
{
    // Cancelled, so that QProgressDialog's own timer does not show it after its delay when a refusal
    // kept it from opening.
    cancel();
    // Over the project window the run was started from (this dialog is hidden by now), modal to it
    // alone and answered through its signal like the dialog itself.
    auto* box = new GMessageBox(GMessageBox::Critical, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("Error"));
    box->setMessage(tr("Failed to pack textures"), Error(*mFailure).toString());
    box->setPlainTexts();
    connect(box, &QDialog::finished, this, &PackerDialog::endRun);
    box->open();
}

void PackerDialog::endRun()
{
    finishAfterRun();
    emit runEnded();
}

void PackerDialog::waitForTask()
{
    if (mWatcher.future().isValid())
        mWatcher.future().waitForFinished();
}

std::unique_ptr<PackerJob> PackerDialog::createJob()
{
    return std::make_unique<PackerJob>();
}

void PackerDialog::packerTask(const QSharedPointer<Project>& project)
{
    // Qt's raster engine spreads the window's larger fills over the global pool and waits for them,
    // while the run keeps as many of the pool's threads as there are cores: this one and its packer's
    // workers. This thread's place in the pool is lent out for the run, so that a pool thread stays
    // free for the painting and the window never waits for the packing to let go of one.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->releaseThread();
    const auto takeBack = qScopeGuard([pool] { pool->reserveThread(); });
    std::unique_ptr<PackerJob> job;
    QString message;
    try {
        job = createJob();
        job->setAbortCheck(&mStop);
        if (mStartEvent)
            job->setStartEvent(*mStartEvent);
        // Emitted here on the pool thread, so each call is queued once, to setProgress, and always
        // ahead of the future's end: the last text ("Done!") is shown before the dialog closes.
        connect(job.get(), &PackerJob::progress, this, &PackerDialog::progress, Qt::DirectConnection);
        job->run(project);
        // Made here, on the run's thread, with the job it reports on.
        mReport = PackingReport(*job, *project);
        return;
    } catch (const RunStopped& e) {
        mStopped = true;
        message = TerminalText::joinedLines(e.lines());
    } catch (const Error& e) {
        // Its lines as the packing program prints them: a line feed a name brought stays in its line.
        message = TerminalText::joinedLines(e.lines());
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = tr("An unknown error occurred.");
    }
    // Written before the future ends, like the report; the dialog shows it once the future has ended.
    mFailure = message;
}

void PackerDialog::reject()
{
    if (isRunning()) {
        closeAfterRun(AfterRun::Nothing);
        return;
    }
    QProgressDialog::reject();
}

void PackerDialog::closeEvent(QCloseEvent* event)
{
    // QProgressDialog turns a close into cancel(), which hides the dialog and ends the modal loop.
    if (isRunning()) {
        closeAfterRun(AfterRun::Nothing);
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

void PackerDialog::keyPressEvent(QKeyEvent* event)
{
    if (isRunning()) {
        // The window is blocked, so its commands' keys arrive here; they are matched by the commands'
        // own shortcuts.
        const QKeySequence pressed(event->keyCombination());
        const auto boundTo = [&pressed](const QAction* action) {
            return action && action->shortcuts().contains(pressed);
        };
        const GApplication* application = GApplication::instance();
        const auto* window = qobject_cast<const GMainWindow*>(parentWidget());
        if (application && boundTo(application->quitAction())) {
            closeAfterRun(AfterRun::Quit);
            return;
        }
        if (window && boundTo(window->closeAction())) {
            closeAfterRun(AfterRun::CloseWindow);
            return;
        }
    }
    QProgressDialog::keyPressEvent(event);
}

void PackerDialog::closeAfterRun(AfterRun request)
{
    if (!isRunning())
        return;
    // Kept by the window, which is to close from now on: a file it shows opens once its close is decided.
    auto* window = qobject_cast<GMainWindow*>(parentWidget());
    if (window && request != AfterRun::Nothing)
        window->keepCloseForWork(request == AfterRun::Quit ? GMainWindow::KeptClose::Quit
                                                           : GMainWindow::KeptClose::Close);
    const QString cannotStop = tr("The packing run cannot be stopped from the window; ");
    switch (window ? window->keptClose() : GMainWindow::KeptClose::None) {
    case GMainWindow::KeptClose::None:
        tellUser(cannotStop + tr("it ends by itself."));
        break;
    case GMainWindow::KeptClose::Close:
        tellUser(cannotStop + tr("the window closes when it has ended."));
        break;
    case GMainWindow::KeptClose::Quit:
        tellUser(cannotStop + tr("the program quits when it has ended."));
        break;
    }
}

void PackerDialog::tellUser(const QString& text)
{
    // The dialog's own label belongs to the run's progress texts.
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    if (!window)
        return;
    QStatusBar* bar = window->statusBar();
    if (!mToldIn) {
        mToldIn = bar;
        mStatusBarWasHidden = bar->isHidden();
    }
    bar->show();
    bar->showMessage(text);
}

void PackerDialog::finishAfterRun()
{
    if (mToldIn) {
        mToldIn->clearMessage();
        if (mStatusBarWasHidden)
            mToldIn->hide();
    }
    // Queued: the caller of pack() finishes with the run (its report) before the window goes.
    if (auto* window = qobject_cast<GMainWindow*>(parentWidget()))
        window->carryOutKeptClose();
}

void PackerDialog::setProgress(int value, const QString& currentTask)
{
    setLabelText(currentTask);
    // On the bar itself: QProgressDialog::setValue of a modal dialog processes events, in which the
    // run's end could close and delete this dialog below its own frame.
    mBar->setValue(value);
}

} // namespace vx
