#pragma once

#include <QSharedPointer>
#include <QString>
#include <QUrl>

class QObject;

namespace vx {

// The process-wide updater: the update check on launch and on the user's command, and the two update
// choices of the preferences. The application object builds one through create() and keeps it; a
// program replaces the implementation by registering its own under di_AutoUpdater.
class AutoUpdater
{
public:
    AutoUpdater();
    virtual ~AutoUpdater();
    AutoUpdater(const AutoUpdater&) = delete;
    AutoUpdater& operator=(const AutoUpdater&) = delete;

    // The automatic check, without a word to the user unless a newer version is found.
    virtual void checkForUpdates() = 0;
    // The user's command: failures and "no update" are shown, skipped versions are offered again.
    virtual void checkForUpdatesMenuItem() = 0;
    virtual void queryOnly() = 0;

    virtual bool autoUpdatesEnabled() const;
    virtual void setAutoUpdates(bool on);
    virtual bool betaUpdatesEnabled() const;
    virtual void setBetaUpdatesEnabled(bool on);

    // The feed address of the URL provider, with the beta choice.
    QUrl getUpdateUrl() const;

    // The updater of the registry role (by default the framework's own), built with the given parent.
    static QSharedPointer<AutoUpdater> create(QObject* parent = nullptr);
    // The launch check: after delayMs, checkForUpdates() on the registered updater when automatic
    // updates are enabled.
    static void scheduleLaunchCheck(int delayMs = 100);

    static const QString di_AutoUpdater;
};

// The registered updater, or null before the first is built and after it is gone.
AutoUpdater* theAutoUpdater();

} // namespace vx
