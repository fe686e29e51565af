/*
 * Keeps track of the one current updater and supplies what its implementations share: the stored
 * update choices, the feed address and the delayed launch check. Constructing an updater registers
 * it in gInstance, which theAutoUpdater() and the launch check read, and destroying it takes it
 * out again.
 */
#include "qel_tools/updates/AutoUpdater.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/WindowsUpdater.h"

#include <QCoreApplication>
#include <QTimer>

namespace vx {

const QString AutoUpdater::di_AutoUpdater = QStringLiteral("GApplication::AutoUpdater");

namespace {

AutoUpdater* gInstance = nullptr;

} // namespace

AutoUpdater* theAutoUpdater()
{
    return gInstance;
}

AutoUpdater::AutoUpdater()
{
    // A second updater is reported but still takes over the registration.
    if (gInstance)
        GDebug(CRIT, "AutoUpdater") << "AutoUpdater already initialised";
    gInstance = this;
}

AutoUpdater::~AutoUpdater()
{
    // An older updater that was replaced must not unregister its successor when it goes.
    if (gInstance == this)
        gInstance = nullptr;
}

bool AutoUpdater::autoUpdatesEnabled() const
{
    return GSettings().autoUpdatesEnabled();
}

void AutoUpdater::setAutoUpdates(bool on)
{
    GSettings().setAutoUpdatesEnabled(on);
}

bool AutoUpdater::betaUpdatesEnabled() const
{
    return GSettings().betaUpdatesEnabled();
}

void AutoUpdater::setBetaUpdatesEnabled(bool on)
{
    GSettings().setBetaUpdatesEnabled(on);
}

QUrl AutoUpdater::getUpdateUrl() const
{
    QSharedPointer<GUrlProvider> provider;
    if (GApplicationAddons* addons = GApplicationAddons::instance())
        provider = addons->urlProvider();
    // Without the application's add-ons (a tool or a test), the provider of the same registry role.
    if (!provider)
        provider = DI::newObject1<GUrlProvider, GUrlProvider, QString>(GApplicationAddons::di_UrlProvider,
                                                                       QCoreApplication::applicationName());
    // The beta choice is read through the virtual getter, so an implementation that overrides it
    // also changes the address.
    return provider->updateCheckUrl(betaUpdatesEnabled());
}

QSharedPointer<AutoUpdater> AutoUpdater::create(QObject* parent)
{
    return DI::newObject1<AutoUpdater, WindowsUpdater, QObject*>(di_AutoUpdater, parent);
}

void AutoUpdater::scheduleLaunchCheck(int delayMs)
{
    // The updater is looked up when the timer fires, not captured, so one destroyed during the
    // delay is never called. The application object as context drops the call if it is gone first.
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [] {
        AutoUpdater* updater = theAutoUpdater();
        if (updater && updater->autoUpdatesEnabled())
            updater->checkForUpdates();
    });
}

} // namespace vx
