#include "app/window/Vellumix3DApplication.h"

#include "app/PreferencesDialog.h"
#include "app/WidgetStyles.h"
#include "app/window/MainWindow.h"
#include "model/project/Project.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/feedback/FeedbackDialog.h"
#include "qel_tools/metrics/Metrics.h"
#include "qel_tools/updates/AutoUpdater.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QDate>
#include <QMessageBox>
#include <QTimer>

#include <utility>

namespace vx {

Vellumix3DApplication::Vellumix3DApplication(int& argc, char** argv)
    : GApplication(argc, argv, Name, OrganizationName, QStringLiteral("vx3d"), false)
{
    // What instances killed earlier left of their own under the temporary folder.
    Project::removeLeftoverTempDirectories();
    WidgetStyles::init();
    theFileTypeRegistry()->registerType(QStringLiteral("Vellumix3D.Project"), QStringLiteral("Vellumix3D Project"),
                                        QStringLiteral(".vx3d"), QStringLiteral("document.ico"), true, true, true,
                                        MainWindow::staticMetaObject);
    openAction()->setIcon(GIcon(QStringLiteral(":/qel_tools/icons-mono-outline/open.svg")));
    showTutorialAction()->setIcon(GIcon(QStringLiteral(":/qel_tools/icons-mono-outline/tutorials.svg")));
    // Queued behind the menu bar, which the base scheduled first.
    QTimer::singleShot(0, Qt::PreciseTimer, this, &Vellumix3DApplication::launch);
}

Vellumix3DApplication::~Vellumix3DApplication()
{
    Project::clearTempDirectory();
}

Vellumix3DApplication* Vellumix3DApplication::instance()
{
    return qobject_cast<Vellumix3DApplication*>(GApplication::instance());
}

QList<QAction*> Vellumix3DApplication::applicationLevelToolbarActions() const
{
    QList<QAction*> actions = GApplication::applicationLevelToolbarActions();
    if (!actions.isEmpty())
        actions.removeFirst();
    return actions;
}

void Vellumix3DApplication::setFilesForFirstWindow(const QStringList& models, const QList<FileError>& refused)
{
    mFirstWindowModels = models;
    mFirstWindowRefused = refused;
    if (!models.isEmpty() || refused.isEmpty())
        return;
    // Without a model to add, the files refused are named in a box of their own over the first window,
    // behind the launch step, which shows it.
    QTimer::singleShot(0, this, [refused] {
        const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
        for (GMainWindow* window : windows) {
            if (qobject_cast<MainWindow*>(window)) {
                GMessageBox::showError(tr("Some files could not be opened."), FileErrorList(refused), QString(),
                                       window);
                return;
            }
        }
    });
}

void Vellumix3DApplication::showPreferences()
{
    openOverCurrentWindow(new PreferencesDialog(currentWindow()));
}

void Vellumix3DApplication::showFeedbackDialog()
{
    openOverCurrentWindow(new FeedbackDialog(currentWindow()));
}

void Vellumix3DApplication::openOverCurrentWindow(QDialog* dialog)
{
    // Modal to the window it was asked for in; it goes with that window should the window go first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void Vellumix3DApplication::updateCheck()
{
    if (AutoUpdater* updater = theAutoUpdater())
        updater->checkForUpdatesMenuItem();
}

void Vellumix3DApplication::launch()
{
    const int daysSinceFirstStart = int(GSettings().firstStartDate().daysTo(QDate::currentDate()));
    Metrics::submitEvent(QStringLiteral("vx3d start"),
                         {{QStringLiteral("days since first start"), daysSinceFirstStart}});
    FeedbackDialog::presentDialogIfCrashed();
    try {
        auto* window = new MainWindow;
        // Shown before the files of the command line are opened, so that a box about one of them comes
        // over a window the user sees.
        window->show();
        // The models first: a window adding models is in use, so the projects open in windows of their own.
        const QStringList models = std::exchange(mFirstWindowModels, {});
        const QList<FileError> refused = std::exchange(mFirstWindowRefused, {});
        if (!models.isEmpty())
            window->addModelsNamingRefused(models, refused);
        finalizeStartup();
        QTimer::singleShot(100, Qt::PreciseTimer, this, &Vellumix3DApplication::launchAsyncNetworkTasks);
    } catch (const Error& error) {
        // The program ends once the user has read why.
        GMessageBox::showError(tr("%1 could not start.").arg(QGuiApplication::applicationDisplayName()), error,
                               QString(), nullptr, [this](int) { closeAllWindowsAndQuit(); });
    }
}

void Vellumix3DApplication::launchAsyncNetworkTasks()
{
    AutoUpdater* updater = theAutoUpdater();
    if (updater && updater->autoUpdatesEnabled())
        updater->checkForUpdates();
    if (Metrics* metrics = Metrics::instance())
        metrics->initNetworkAccessManager();
}

} // namespace vx
