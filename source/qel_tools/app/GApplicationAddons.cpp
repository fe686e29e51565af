/*
 * Sets up process-wide Qt state before an application object exists, then serves framework code
 * the URL provider, the resources folder and the current document's data format. Each constructed
 * object becomes the current one and remembers the one it displaced, so nested lifetimes unwind in
 * reverse order. The resources folder and the format hook are static: they work without an
 * instance and outlast each one. No lock guards this shared state.
 */
#include "qel_tools/app/GApplicationAddons.h"

#include "qel_tools/app/GFileAssociationHandler.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/GDebug.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkProxyFactory>
#include <QPixmap>

// Outside any namespace, as the resource initialiser is declared where it is named.
static void initFrameworkPictures()
{
    // The pictures live in a static library; naming their initialiser keeps the linker from dropping them.
    Q_INIT_RESOURCE(qel_tools_pictures);
}

namespace vx {

const QString GApplicationAddons::di_UrlProvider = QStringLiteral("GApplication::UrlProvider");
QString GApplicationAddons::mResourcesDir;

namespace {

GApplicationAddons* gInstance = nullptr;

// A static inside the function is built at first use, so a hook may be installed even while other
// files' statics are still being initialised.
std::function<QString()>& currentDataFormatHook()
{
    static std::function<QString()> hook;
    return hook;
}

} // namespace

GApplicationAddons::GApplicationAddons(const QString& applicationName, const QString& shortName)
    : mFileAssocHandler(std::make_unique<GFileAssociationHandler>())
    , mUrlProvider(DI::newObject1<GUrlProvider, GUrlProvider, QString>(di_UrlProvider, applicationName))
    , mShortName(shortName)
    , mPreviousInstance(gInstance)
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    gInstance = this;
}

GApplicationAddons::~GApplicationAddons()
{
    // An object that is no longer the current one leaves the pointer to the newer one alone.
    if (gInstance == this)
        gInstance = mPreviousInstance;
}

GApplicationAddons* GApplicationAddons::instance()
{
    return gInstance;
}

void GApplicationAddons::basicInitialization()
{
    qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(864000000));
    qputenv("QML_BAD_GUI_RENDER_LOOP", "yes");
    // Qt Quick reads this when it starts up, so it has to be in the environment before the first
    // scene is made.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, false);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    // The limit is in megabytes: a 20000 by 20000 picture at 4 bytes a pixel needs about 1526 and
    // is refused.
    QImageReader::setAllocationLimit(1024);
    theLogServer()->setGlobalLogLevel(WARN | CRIT);
    theLogServer()->setFacilityWidth(20);
    qInstallMessageHandler(GDebug::redirectQDebug);
    registerFrameworkResources();
}

void GApplicationAddons::registerFrameworkResources()
{
    initFrameworkPictures();
}

QPixmap GApplicationAddons::updaterPixmap() const
{
    return QPixmap(QStringLiteral(":/full@2x.png"));
}

QDir GApplicationAddons::resourcesDirectory()
{
    // The default is worked out at first use, since applicationDirPath() needs the application
    // object. A path set earlier is kept, and setting an empty one brings the default back.
    if (mResourcesDir.isEmpty())
        mResourcesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources");
    return QDir(mResourcesDir);
}

void GApplicationAddons::setResourcesDirectory(const QString& path)
{
    mResourcesDir = path;
}

void GApplicationAddons::setCurrentDataFormatHook(std::function<QString()> hook)
{
    currentDataFormatHook() = std::move(hook);
}

QString GApplicationAddons::currentDataFormat()
{
    const auto& hook = currentDataFormatHook();
    // An empty function counts as no hook, so installing one takes the old hook away.
    return hook ? hook() : QString();
}

} // namespace vx
