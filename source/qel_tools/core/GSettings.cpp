/*
 * Reads and writes the application's persistent settings through one QSettings per object, with
 * named accessors on top. The accessors pair a key from SettingsKeys with value and setValue;
 * lists such as the recent files are read whole, changed and written back. The staging password is
 * the exception: it lives in GSecretStore, under the name its settings key has. String keys are
 * relative to the group that beginGroup has opened.
 */
#include "qel_tools/core/GSettings.h"

#include "qel_tools/core/GSecretStore.h"
#include "qel_tools/core/KernelPath.h"

#include <QCryptographicHash>
#include <QSettings>

namespace vx {

QString GSettings::mIniFile;

// The path is read just here, so setIniFile affects objects created afterwards, not existing ones;
// an empty path selects the platform's default store.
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

// QSettings also saves by itself at times of its own; this writes at once and takes in changes
// made by other processes.
void GSettings::sync()
{
    mSettings->sync();
}

// Inside group a, the key b means a/b, until the matching endGroup.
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
    // A copy, so removing keys does not disturb the loop. The names are relative to the open
    // group, and those in keep must be too.
    const QStringList keys = mSettings->allKeys();
    for (const QString& key : keys) {
        if (!keep.contains(key))
            mSettings->remove(key);
    }
    // The session copy of the staging password goes with the rest, unless it is kept.
    const QString password = SettingsKeys::StagingPassword.name();
    // The loop cannot reach the secret store, so the password is removed separately, and just when
    // no group is open: flushing one group must not take it away.
    if (!keep.contains(password) && mSettings->group().isEmpty())
        GSecretStore::remove(password);
}

using namespace SettingsKeys;

bool GSettings::getAndSetFirstStart()
{
    const bool first = value(FirstStart);
    // The flag is cleared in the call that reports it, so the next call answers false and leaves
    // the date alone.
    if (first) {
        setValue(FirstStart, false);
        setValue(FirstStartDate, QDate::currentDate());
    }
    return first;
}

QDate GSettings::firstStartDate() const
{
    return value(FirstStartDate);
}

QDateTime GSettings::crashLoggerLastCheck() const
{
    // The fallback is not stored: until a check is recorded, each call gives the current moment,
    // as if the last check were just now.
    return contains(CrashLoggerLastCheck.name()) ? value(CrashLoggerLastCheck) : QDateTime::currentDateTime();
}

void GSettings::setCrashLoggerLastCheck(const QDateTime& dateTime)
{
    setValue(CrashLoggerLastCheck, dateTime);
}

QStringList GSettings::recentFiles() const
{
    return value(RecentFiles);
}

QString GSettings::lastFileName()
{
    const QStringList files = recentFiles();
    return files.isEmpty() ? QString() : files.first();
}

void GSettings::addRecentFile(const QString& path)
{
    // One file is one entry whatever name led to it (a link to its folder, a hard link): the newest name stays.
    QStringList files = recentFiles();
    // Matching entries go before the new one is put in front, or it would be removed too: a, b, c
    // with b added again becomes b, a, c.
    files.removeIf([&path](const QString& file) { return KernelPath::sameFileOrPlace(file, path); });
    files.prepend(path);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    setValue(RecentFiles, files);
}

bool GSettings::betaUpdatesEnabled() const
{
    return value(BetaUpdatesEnabled);
}

void GSettings::setBetaUpdatesEnabled(bool on)
{
    setValue(BetaUpdatesEnabled, on);
}

// Although const, this can change the settings: the method's constness does not reach through the
// pointer to the QSettings object.
bool GSettings::autoUpdatesEnabled() const
{
    // The key earlier versions kept beside this choice said nothing this one does not.
    if (mSettings->contains(RetiredAutomaticChecks.name()))
        mSettings->remove(RetiredAutomaticChecks.name());
    return value(AutoUpdatesEnabled);
}

void GSettings::setAutoUpdatesEnabled(bool on)
{
    setValue(AutoUpdatesEnabled, on);
}

bool GSettings::sendStatisticsEnabled() const
{
    return value(SendStatisticsEnabled);
}

void GSettings::setSendStatisticsEnabled(bool on)
{
    setValue(SendStatisticsEnabled, on);
}

QString GSettings::statisticsUUID() const
{
    return value(StatisticsUUID);
}

void GSettings::setStatisticsUUID(const QString& id)
{
    setValue(StatisticsUUID, id);
}

QString GSettings::agreementDigest(const QString& text)
{
    // The text is known by the 32 hex digits of its digest, so even a changed space makes it a
    // text not yet presented.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool GSettings::trackingAgreementPresented(const QString& text) const
{
    return value(TrackingAgreementPresented).contains(agreementDigest(text));
}

void GSettings::setTrackingAgreementPresented(const QString& text)
{
    QStringList digests = value(TrackingAgreementPresented);
    const QString digest = agreementDigest(text);
    if (digests.contains(digest))
        return;
    // Added beside the earlier digests, not in their place, so a return to an earlier text still
    // counts as presented.
    digests.append(digest);
    setValue(TrackingAgreementPresented, digests);
}

QStringList GSettings::updaterSkippedVersions() const
{
    return value(SkippedVersions);
}

void GSettings::addSkippedVersion(const QString& version)
{
    QStringList versions = updaterSkippedVersions();
    if (versions.contains(version))
        return;
    versions.append(version);
    setValue(SkippedVersions, versions);
}

bool GSettings::useStagingServer() const
{
    return value(UseStagingServer);
}

void GSettings::setUseStagingServer(bool on)
{
    setValue(UseStagingServer, on);
}

QString GSettings::stagingUser() const
{
    return value(StagingUser);
}

void GSettings::setStagingUser(const QString& name)
{
    setValue(StagingUser, name);
}

QString GSettings::stagingPassword() const
{
    // An empty answer can mean that no password is stored or that the lookup failed; the caller
    // cannot tell which.
    return GSecretStore::lookup(StagingPassword.name());
}

void GSettings::setStagingPassword(const QString& password)
{
    // An empty password deletes the stored one, since the store treats empty text as a removal.
    GSecretStore::store(StagingPassword.name(), password);
    // A password left in the clear by an earlier version is dropped from the file.
    remove(StagingPassword.name());
}

QString GSettings::feedbackMailAddress() const
{
    return value(FeedbackMailAddress);
}

void GSettings::setFeedbackMailAddress(const QString& address)
{
    setValue(FeedbackMailAddress, address);
}

bool GSettings::hasTreatmentForTest(const QString& name)
{
    // Asking this first tells a test without a treatment from one whose stored treatment is empty.
    return contains(TestTreatment.name(name));
}

QString GSettings::treatmentForTest(const QString& name)
{
    return value(TestTreatment, name);
}

void GSettings::setTreatmentForTest(const QString& name, const QString& treatment)
{
    setValue(TestTreatment, name, treatment);
}

QDateTime GSettings::askForSharing() const
{
    return value(AskForSharing);
}

void GSettings::setAskForSharing(const QDateTime& dateTime)
{
    setValue(AskForSharing, dateTime);
}

QString GSettings::uiLanguage() const
{
    return value(UiLanguage);
}

void GSettings::setUiLanguage(const QString& code)
{
    setValue(UiLanguage, code);
}

} // namespace vx
