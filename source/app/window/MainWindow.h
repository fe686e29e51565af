#pragma once

#include "qel_tools/application/GMainWindow.h"

#include "qel_tools/core/Error.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QSplitter;

namespace vx {

class CenterView;
class GraphicsModelFile;
class GToolBar;
class InputSidebar;
class ItemSelectionModel;
class OutputSidebar;
class PackerDialog;
class PackingReport;
class Project;
class ProjectController;
class RunSummary;

// The project window: the model tree, the centre view and the output side bar side by side in one
// splitter, with the commands for adding and removing model files, the texture types dialog and
// feedback. Loading, saving and the modified test go through the window's project controller.
class MainWindow : public GMainWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE MainWindow();
    ~MainWindow() override;

    bool saveFile(const QString& fileName) override;
    bool isModified() const override;
    // Models being added make the window used too: a project opened meanwhile goes to a window of its own.
    bool isUsed() const override;
    // During a packing run the window cannot close: the request is kept for the run's end and the
    // status bar says so (false). A close heard while the project file is read is carried out at the
    // read's end. The window is about to close meanwhile (keepCloseForWork).
    bool closeWindow() override;

    void updateProjectInAllWidgets();

    QSharedPointer<Project> project() const { return mProject; }
    QSharedPointer<ProjectController> controller() const { return mController; }
    // True while models given to addModels are being read; modelsAdded follows.
    bool isAddingModels() const;
    // True while the models of the project a load opened are being read; projectLoaded follows.
    bool isLoadingProject() const;

signals:
    // The models of one addModels call are in the project (or reported as failed).
    void modelsAdded();
    // The models of the project a load opened are in it (those that failed reported).
    void projectLoaded();

public slots:
    void selectAndAddModels();
    void addModels(const QStringList& filepaths);
    // Adds the models as addModels does, for files the user named all at once (the command line): the
    // models that fail and the files refused before (each with its cause) are named in one box.
    void addModelsNamingRefused(const QStringList& filepaths, const QList<vx::FileError>& refused);
    // Files dropped on the window: the models (and folders) are added, and each project opens as it would
    // from the command line, after the models, so in a window of its own unless this one is unused.
    void addDroppedFiles(const QStringList& paths);
    void removeModels();
    void configureTextureTypes();
    void exportModels();
    void onApplicationStateChange(Qt::ApplicationState state);
    // A packing run has finished: its summary goes into the status bar, its report behind a button.
    void showRunReport(const vx::PackingReport& report);
    // A packing run has failed or was stopped: the status bar says so in place of an earlier run's
    // summary.
    void showRunFailure(const QString& error, bool stopped);

protected:
    // The project file is read on the pool; fileLoadEnded follows its read, and projectLoaded its models.
    void beginLoadingFile(const QString& fileName) override;
    void closeEvent(QCloseEvent* event) override;
    // The models still being added: a close asks before it drops them.
    QStringList workDroppedByClose() const override;
    void writeSettings(GSettings& settings) override;
    void readSettings(GSettings& settings) override;

private:
    void createActions();
    void createMenus();
    void createToolbars();
    void onModelFilesAdded(const QList<GraphicsModelFile*>& added, const QString& error);
    // Names the files of an add that failed (the error's lines), with those refused beside it.
    void showAddFailures(const QString& error);
    void onModelFileLoaded(int done, int total);
    void onProjectFileRead(const QString& error, bool stopped);
    void endRead(const QString& error, bool stopped);
    void onProjectLoaded(const QString& error);
    // The status bar's message gone, the bar too unless it shows a run's summary.
    void hideStatus();
    // The panes and the commands that change the project take input only while no project loads.
    void setEditingEnabled(bool enabled);
    // Busy while models are read for this window.
    void updateBusyCursor();
    // The progress dialog of a packing run of this window that is still going, else null.
    PackerDialog* runningPacker() const;
    // The status bar's summary of the last run, made and shown on first use.
    RunSummary* runSummary();
    // A close asked for while the project file is read stops that read, and is done (a quit of every
    // window, or this one's close) once the read has ended: the read's end is then said to no one.
    void stopReadThenClose(bool quit);

    GAction* mAddModelAction = nullptr;
    GAction* mRemoveModelAction = nullptr;
    GAction* mTextureTypesAction = nullptr;
    GAction* mSendFeedbackAction = nullptr;
    std::unique_ptr<GToolBar> mToolBar;
    QSharedPointer<ProjectController> mController;
    ItemSelectionModel* mSelection = nullptr;
    QSharedPointer<Project> mProject;
    QSplitter* mSplitter = nullptr;
    InputSidebar* mInputSidebar = nullptr;
    CenterView* mCenterView = nullptr;
    OutputSidebar* mOutputSidebar = nullptr;
    QMetaObject::Connection mModifiedConnection;
    RunSummary* mRunSummary = nullptr;
    // The files refused beside the models being added by addModelsNamingRefused, said with their failures.
    std::optional<QList<FileError>> mRefusedBesideAdd;
    // The project file being read, as messages show it; empty when none is.
    QString mReadingFile;
    // How long a window made for a project file stays hidden while the file is read.
    static constexpr int kShowReadAfterMs = 500;
    QTimer mShowWhileReading;
};

} // namespace vx
