#pragma once

#include "qel_tools/application/GApplication.h"
#include "qel_tools/core/Error.h"

#include <QList>
#include <QStringList>

class QDialog;

namespace vx {

// The program's application object: registers the project document type, and on the first turn of the
// event loop sends the start event, offers a pending crash report, opens the first project window and
// starts the network tasks a moment later. It supplies the framework's feedback, preferences and
// update-check commands.
class Vellumix3DApplication : public GApplication
{
    Q_OBJECT

public:
    // The names the settings store, the crash logs and the window titles go by.
    static constexpr const char* Name = "Vellumix3D";
    static constexpr const char* OrganizationName = "vellumix3d.com";

    Vellumix3DApplication(int& argc, char** argv);
    ~Vellumix3DApplication() override;

    // The running application object, or null when there is none or it is of another class.
    static Vellumix3DApplication* instance();

    // The framework's list without "New project": the tool bar offers only Open.
    QList<QAction*> applicationLevelToolbarActions() const override;

    // What the command line names for the first window, set before the event loop starts: model files to
    // add to it, and the files refused before (each with its cause), named in one box with the models
    // that fail. The launch step adds the models before it opens the command line's projects, so that
    // each project opens in a window of its own.
    void setFilesForFirstWindow(const QStringList& models, const QList<FileError>& refused);

public slots:
    void showPreferences() override;
    void showFeedbackDialog() override;
    void updateCheck() override;
    void launch();
    static void openOverCurrentWindow(QDialog* dialog);
    void launchAsyncNetworkTasks();

private:
    QStringList mFirstWindowModels;
    QList<FileError> mFirstWindowRefused;
};

} // namespace vx
