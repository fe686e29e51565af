#pragma once

#include "qel_tools/application/GApplication.h"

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

public slots:
    void showPreferences() override;
    void showFeedbackDialog() override;
    void updateCheck() override;
    void launch();
    void launchAsyncNetworkTasks();
};

} // namespace vx
