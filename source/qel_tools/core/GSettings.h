#pragma once

#include "qel_tools/core/SettingsKeys.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

namespace vx {

// Short-lived typed accessor of the per-user settings store: create one on the stack, use it, let it go.
// Every key and its default is an entry of SettingsKeys; nothing writes a default. Keys are texts with
// "/" between groups; the entries are read relative to the groups opened with beginGroup.
//
// On Linux the native store is the INI file Qt keeps under the XDG config folder, named by the
// organisation and application names; setIniFile() names another INI file instead.
class GSettings
{
public:
    GSettings();
    virtual ~GSettings();
    GSettings(const GSettings&) = delete;
    GSettings& operator=(const GSettings&) = delete;

    static void setIniFile(const QString& path);

    template <class T>
    T value(const SettingKey<T>& setting) const
    {
        return qvariant_cast<T>(value(setting.name(), defaultOf<T>(setting.defaultValue)));
    }
    template <class T>
    void setValue(const SettingKey<T>& setting, const typename SettingKey<T>::Value& v)
    {
        setValue(setting.name(), QVariant::fromValue(v));
    }
    template <class T>
    T value(const SettingKeyFamily<T>& family, const QString& member) const
    {
        return qvariant_cast<T>(value(family.name(member), defaultOf<T>(family.defaultValue)));
    }
    template <class T>
    void setValue(const SettingKeyFamily<T>& family, const QString& member,
                  const typename SettingKeyFamily<T>::Value& v)
    {
        setValue(family.name(member), QVariant::fromValue(v));
    }

    // By the key's text: for keys made at run time and for tests.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    void remove(const QString& key);
    void sync();
    void beginGroup(const QString& name);
    void endGroup();
    // Removes every key below the open groups that keep does not name.
    void flushSettings(const QStringList& keep);

    // True exactly once per store; records the day of the first start.
    bool getAndSetFirstStart();
    QDate firstStartDate() const;

    QDateTime crashLoggerLastCheck() const;
    void setCrashLoggerLastCheck(const QDateTime& dateTime);

    QStringList recentFiles() const;
    QString lastFileName();
    // Puts path first, in place of any entry that names the same file (KernelPath::sameFileOrPlace).
    void addRecentFile(const QString& path);
    static constexpr int MaxRecentFiles = 5;

    bool betaUpdatesEnabled() const;
    void setBetaUpdatesEnabled(bool on);
    bool autoUpdatesEnabled() const;
    void setAutoUpdatesEnabled(bool on);

    bool sendStatisticsEnabled() const;
    void setSendStatisticsEnabled(bool on);
    QString statisticsUUID() const;
    void setStatisticsUUID(const QString& id);
    bool trackingAgreementPresented(const QString& text) const;
    void setTrackingAgreementPresented(const QString& text);

    QStringList updaterSkippedVersions() const;
    void addSkippedVersion(const QString& version);

    bool useStagingServer() const;
    void setUseStagingServer(bool on);
    QString stagingUser() const;
    void setStagingUser(const QString& name);
    // The staging password never goes into the settings file: it is kept in the desktop's secret
    // store when one is reachable, otherwise only for the running session.
    QString stagingPassword() const;
    void setStagingPassword(const QString& password);

    QString feedbackMailAddress() const;
    void setFeedbackMailAddress(const QString& address);

    bool hasTreatmentForTest(const QString& name);
    QString treatmentForTest(const QString& name);
    void setTreatmentForTest(const QString& name, const QString& treatment);

    QDateTime askForSharing() const;
    void setAskForSharing(const QDateTime& dateTime);

    QString uiLanguage() const;
    void setUiLanguage(const QString& code);

    static QString mIniFile;

private:
    static QString agreementDigest(const QString& text);

    template <class T>
    static QVariant defaultOf(SettingDefault<T> defaultValue)
    {
        if constexpr (std::is_same_v<T, bool>)
            return defaultValue;
        else
            return defaultValue ? QVariant(QString::fromUtf8(defaultValue)) : QVariant();
    }

    std::unique_ptr<QSettings> mSettings;
};

} // namespace vx
