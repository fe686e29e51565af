#include "app/main/ProgramMain.h"

#include "app/window/MainWindow.h"
#include "app/window/Vellumix3DApplication.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/GLogServer.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/feedback/FeedbackDialog.h"
#include "qel_tools/metrics/Metrics.h"
#include "qel_tools/updates/WindowsUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <vector>

namespace {

const char* const MetricsServiceId = "30261568";
const QString ResourcesVariable = QStringLiteral("VELLUMIX3D_RESOURCES");

// What the installed program needs beside it; "--self-check" reports each one that is missing.
const QStringList RequiredResources = {QStringLiteral("documents/LicenseAgreement.html"),
                                       QStringLiteral("documents/Acknowledgements.html")};

bool isSwitch(const char* argument)
{
    return argument[0] == '-';
}

// The model files named on the command line are taken out of the arguments before the application
// object sees them, which would otherwise try to open them as projects.
std::vector<char*> withoutModelFiles(int argc, char** argv, QStringList& modelFiles)
{
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (i > 0 && !isSwitch(argv[i]) && !modelFileArguments({argument}).isEmpty())
            modelFiles.append(QFileInfo(argument).absoluteFilePath());
        else
            kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

void addModelFilesToFirstWindow(const QStringList& modelFiles)
{
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    for (GMainWindow* window : windows) {
        if (auto* projectWindow = qobject_cast<MainWindow*>(window)) {
            projectWindow->addModels(modelFiles);
            return;
        }
    }
}

int selfCheck()
{
    QTextStream out(stdout);
    const QDir folder = GApplicationAddons::resourcesDirectory();
    out << "Resources: " << QDir::cleanPath(folder.absolutePath()) << Qt::endl;
    int missing = 0;
    for (const QString& file : RequiredResources) {
        if (!QFileInfo(folder.filePath(file)).isFile()) {
            out << "Missing: " << file << Qt::endl;
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

} // namespace

QString resourcesFolder(const QString& executableFolder)
{
    const QString forced = qEnvironmentVariable(qUtf8Printable(ResourcesVariable));
    if (!forced.isEmpty())
        return forced;
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/vellumix3d"));
}

QStringList modelFileArguments(const QStringList& arguments)
{
    QStringList models;
    for (const QString& argument : arguments) {
        if (QFileInfo(argument).suffix().toLower() == QLatin1String("fbx"))
            models.append(argument);
    }
    return models;
}

int runVellumix3D(int& argc, char** argv, const std::function<int(Vellumix3DApplication&)>& eventLoop)
{
    GApplicationAddons::basicInitialization();
    theDependencyRegistry()->setConstructorWith1ParameterForRole<GUrlProvider, GUrlProvider, QString>(
        GApplicationAddons::di_UrlProvider);
    // The application object keeps the updater it builds through this role for its whole life.
    theDependencyRegistry()->setConstructorWith1ParameterForRole<QObject, WindowsUpdater, QObject*>(
        GApplication::di_Updater);
    // What "--report-crash" offers, from inside the application object's constructor.
    FeedbackDialog::registerCrashReporter();
    theLogServer()->setGlobalLogLevel(0x7fffffff);

    QStringList modelFiles;
    std::vector<char*> arguments = withoutModelFiles(argc, argv, modelFiles);
    int argumentCount = int(arguments.size()) - 1;

    int status = 0;
    {
        Vellumix3DApplication application(argumentCount, arguments.data());
        GApplicationAddons::setResourcesDirectory(resourcesFolder(QCoreApplication::applicationDirPath()));

        Metrics::createInstance(QString::fromLatin1(MetricsServiceId));
        const QStringList switches = QCoreApplication::arguments();
        if (switches.contains(QStringLiteral("--enable-tracking")))
            Metrics::instance()->setTrackingEnabled(true);
        if (switches.contains(QStringLiteral("--disable-tracking")))
            Metrics::instance()->setTrackingEnabled(false);
        if (switches.contains(QStringLiteral("--flushsettings"))) {
            QTextStream(stdout) << "Flushing all settings" << Qt::endl;
            GSettings().flushSettings({});
            Metrics::deleteInstance();
            return 0;
        }
        if (switches.contains(QStringLiteral("--self-check"))) {
            Metrics::deleteInstance();
            return selfCheck();
        }

        // Behind the launch step, which the application object scheduled first.
        if (!modelFiles.isEmpty())
            QTimer::singleShot(0, &application, [modelFiles] { addModelFilesToFirstWindow(modelFiles); });

        status = eventLoop ? eventLoop(application) : QApplication::exec();
        Metrics::deleteInstance();
    }
    return status;
}
