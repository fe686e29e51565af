#include "qel_tools/core/GSettings.h"

#include "qel_tools/core/GSecretStore.h"

#include <QCryptographicHash>
#include <QSettings>

QString GSettings::mIniFile;

namespace {

const QString kStagingPassword = QStringLiteral("stagingPassword");

} // namespace

GSettings::GSettings()
    : mSettings(mIniFile.isEmpty() ? std::make_unique<QSettings>()
                                   : std::make_unique<QSettings>(mIniFile, QSettings::IniFormat))
{
}

GSettings::~GSettings() = default;

void GSettings::setIniFile(const QString& path)
{
    mIniFile = path;
}

QVariant GSettings::value(const QString& key, const QVariant& defaultValue) const
{
    return mSettings->value(key, defaultValue);
}

void GSettings::setValue(const QString& key, const QVariant& value)
{
    mSettings->setValue(key, value);
}

bool GSettings::contains(const QString& key) const
{
    return mSettings->contains(key);
}

void GSettings::remove(const QString& key)
{
    mSettings->remove(key);
}

void GSettings::sync()
{
    mSettings->sync();
}

void GSettings::beginGroup(const QString& name)
{
    mSettings->beginGroup(name);
}

void GSettings::endGroup()
{
    mSettings->endGroup();
}

void GSettings::flushSettings(const QStringList& keep)
{
    const QStringList keys = mSettings->allKeys();
    for (const QString& key : keys) {
        if (!keep.contains(key))
            mSettings->remove(key);
    }
    // The session copy of the staging password goes with the rest, unless it is kept.
    if (!keep.contains(kStagingPassword) && mSettings->group().isEmpty())
        GSecretStore::remove(kStagingPassword);
}

bool GSettings::getAndSetFirstStart()
{
    const bool first = mSettings->value(QStringLiteral("firstStart"), true).toBool();
    if (first) {
        mSettings->setValue(QStringLiteral("firstStart"), false);
        mSettings->setValue(QStringLiteral("firstStartDate"), QDate::currentDate());
    }
    return first;
}

QDate GSettings::firstStartDate() const
{
    return mSettings->value(QStringLiteral("firstStartDate")).toDate();
}

QDateTime GSettings::crashLoggerLastCheck() const
{
    return mSettings->value(QStringLiteral("crashlogger-last-check"), QDateTime::currentDateTime()).toDateTime();
}

void GSettings::setCrashLoggerLastCheck(const QDateTime& dateTime)
{
    mSettings->setValue(QStringLiteral("crashlogger-last-check"), dateTime);
}

QStringList GSettings::recentFiles() const
{
    return mSettings->value(QStringLiteral("recentFileList")).toStringList();
}

QString GSettings::lastFileName()
{
    const QStringList files = recentFiles();
    return files.isEmpty() ? QString() : files.first();
}

void GSettings::addRecentFile(const QString& path)
{
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    mSettings->setValue(QStringLiteral("recentFileList"), files);
}

bool GSettings::betaUpdatesEnabled() const
{
    return mSettings->value(QStringLiteral("enableBetaUpdates"), false).toBool();
}

void GSettings::setBetaUpdatesEnabled(bool on)
{
    mSettings->setValue(QStringLiteral("enableBetaUpdates"), on);
}

bool GSettings::autoUpdatesEnabled() const
{
    return mSettings->value(QStringLiteral("autoUpdatesEnabled"), true).toBool();
}

void GSettings::setAutoUpdatesEnabled(bool on)
{
    mSettings->setValue(QStringLiteral("autoUpdatesEnabled"), on);
}

bool GSettings::sendStatisticsEnabled() const
{
    return mSettings->value(QStringLiteral("sendStatisticsEnabled"), false).toBool();
}

void GSettings::setSendStatisticsEnabled(bool on)
{
    mSettings->setValue(QStringLiteral("sendStatisticsEnabled"), on);
}

QString GSettings::statisticsUUID() const
{
    return mSettings->value(QStringLiteral("statisticsUUID")).toString();
}

void GSettings::setStatisticsUUID(const QString& id)
{
    mSettings->setValue(QStringLiteral("statisticsUUID"), id);
}

QString GSettings::agreementDigest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool GSettings::trackingAgreementPresented(const QString& text) const
{
    return mSettings->value(QStringLiteral("trackingAgreementPresented")).toStringList().contains(agreementDigest(text));
}

void GSettings::setTrackingAgreementPresented(const QString& text)
{
    QStringList digests = mSettings->value(QStringLiteral("trackingAgreementPresented")).toStringList();
    const QString digest = agreementDigest(text);
    if (digests.contains(digest))
        return;
    digests.append(digest);
    mSettings->setValue(QStringLiteral("trackingAgreementPresented"), digests);
}

QStringList GSettings::updaterSkippedVersions() const
{
    return mSettings->value(QStringLiteral("updater/skippedversions")).toStringList();
}

void GSettings::addSkippedVersion(const QString& version)
{
    QStringList versions = updaterSkippedVersions();
    if (versions.contains(version))
        return;
    versions.append(version);
    mSettings->setValue(QStringLiteral("updater/skippedversions"), versions);
}

bool GSettings::useStagingServer() const
{
    return mSettings->value(QStringLiteral("useStagingServer"), false).toBool();
}

void GSettings::setUseStagingServer(bool on)
{
    mSettings->setValue(QStringLiteral("useStagingServer"), on);
}

QString GSettings::stagingUser() const
{
    return mSettings->value(QStringLiteral("stagingUser")).toString();
}

void GSettings::setStagingUser(const QString& name)
{
    mSettings->setValue(QStringLiteral("stagingUser"), name);
}

QString GSettings::stagingPassword() const
{
    return GSecretStore::lookup(kStagingPassword);
}

void GSettings::setStagingPassword(const QString& password)
{
    GSecretStore::store(kStagingPassword, password);
    // A password left in the clear by an earlier version is dropped from the file.
    mSettings->remove(kStagingPassword);
}

QString GSettings::feedbackMailAddress() const
{
    return mSettings->value(QStringLiteral("feedBack.mail")).toString();
}

void GSettings::setFeedbackMailAddress(const QString& address)
{
    mSettings->setValue(QStringLiteral("feedBack.mail"), address);
}

bool GSettings::hasTreatmentForTest(const QString& name)
{
    mSettings->beginGroup(QStringLiteral("test"));
    const bool has = mSettings->contains(name);
    mSettings->endGroup();
    return has;
}

QString GSettings::treatmentForTest(const QString& name)
{
    mSettings->beginGroup(QStringLiteral("test"));
    const QString treatment = mSettings->value(name).toString();
    mSettings->endGroup();
    return treatment;
}

void GSettings::setTreatmentForTest(const QString& name, const QString& treatment)
{
    mSettings->beginGroup(QStringLiteral("test"));
    mSettings->setValue(name, treatment);
    mSettings->endGroup();
}

QDateTime GSettings::askForSharing() const
{
    return mSettings->value(QStringLiteral("askForSharing")).toDateTime();
}

void GSettings::setAskForSharing(const QDateTime& dateTime)
{
    mSettings->setValue(QStringLiteral("askForSharing"), dateTime);
}

QString GSettings::uiLanguage() const
{
    return mSettings->value(QStringLiteral("uiLanguage")).toString();
}

void GSettings::setUiLanguage(const QString& code)
{
    mSettings->setValue(QStringLiteral("uiLanguage"), code);
}
