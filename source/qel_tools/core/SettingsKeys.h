#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <type_traits>

namespace vx {

// What a setting's entry keeps as its default: a switch keeps its value; every other setting keeps a
// text, or nullptr for the empty value of its type (an empty text, list or date).
template <class T>
using SettingDefault = std::conditional_t<std::is_same_v<T, bool>, bool, const char*>;

// One stored choice of type T: its key in the per-user settings store and the value read while the
// store has none. GSettings::value and GSettings::setValue take it.
template <class T>
struct SettingKey
{
    using Value = T;

    const char* key;
    SettingDefault<T> defaultValue{};

    QString name() const { return QString::fromLatin1(key); }
};

// Stored values of type T whose keys carry a name (a test, a file field, a box of a side bar): the
// key is the pattern with %1 replaced by the name.
template <class T>
struct SettingKeyFamily
{
    using Value = T;

    const char* pattern;
    SettingDefault<T> defaultValue{};

    QString name(const QString& member) const { return QString::fromLatin1(pattern).arg(member); }
};

// Every key of the per-user settings store, with its default. Keys are spelled here and nowhere else;
// the named accessors (GSettings, GlobalSettings) and the few classes that keep state of their own
// read and write through these entries.
namespace SettingsKeys {

// The application.
inline constexpr SettingKey<bool> FirstStart{"firstStart", true};
inline constexpr SettingKey<QDate> FirstStartDate{"firstStartDate"};
// Read as the present moment while not stored.
inline constexpr SettingKey<QDateTime> CrashLoggerLastCheck{"crashlogger-last-check"};
inline constexpr SettingKey<QStringList> RecentFiles{"recentFileList"};
inline constexpr SettingKey<QString> UiLanguage{"uiLanguage"};
// "dark" or "light" forces the appearance; anything else follows the desktop.
inline constexpr SettingKey<QString> Appearance{"Appearance"};
inline constexpr SettingKey<QStringList> IgnoredWarnings{"ignoredWarnings"};
// The folder a file field of the given property last chose from.
inline constexpr SettingKeyFamily<QString> RememberedFolder{"last_%1"};

// Document windows: one group per window kind (WindowGroup) inside WindowSettingsGroup, holding
// these keys.
inline constexpr const char* WindowSettingsGroup = "windowSettings";
inline constexpr SettingKey<QByteArray> WindowGeometry{"geometry"};
inline constexpr SettingKey<QByteArray> WindowState{"windowState"};
// A named splitter of the window, by its object name.
inline constexpr SettingKeyFamily<QByteArray> SplitterState{"%1"};
// A side bar's splitter, by the side bar's object name, and whether a box shows its advanced part.
inline constexpr SettingKeyFamily<QByteArray> SideBarSplitter{"%1Splitter"};
inline constexpr SettingKeyFamily<bool> SideBarAdvanced{"%1-showAdvanced", true};

// Updates.
inline constexpr SettingKey<bool> AutoUpdatesEnabled{"autoUpdatesEnabled", true};
inline constexpr SettingKey<bool> BetaUpdatesEnabled{"enableBetaUpdates", false};
inline constexpr SettingKey<QStringList> SkippedVersions{"updater/skippedversions"};
// The feed the updater reads, handed over by the update check.
inline constexpr SettingKey<QString> UpdaterFeedUrl{"SUFeedURL"};
// Earlier versions kept the updater's automatic checks apart from AutoUpdatesEnabled; it only ever
// held true, and only while that choice was on. Dropped when met.
inline constexpr SettingKey<bool> RetiredAutomaticChecks{"SUEnableAutomaticChecks", false};
inline constexpr SettingKey<bool> UseStagingServer{"useStagingServer", false};
inline constexpr SettingKey<QString> StagingUser{"stagingUser"};
// The name of the staging password in the desktop's secret store. Earlier versions kept the password
// in the clear under the same key of the settings file; it is dropped from there when met.
inline constexpr SettingKey<QString> StagingPassword{"stagingPassword"};

// Services.
inline constexpr SettingKey<QString> ServicesBaseUrl{"services/baseUrl", "https://www.vellumix3d.com"};
inline constexpr SettingKey<QString> ServicesSecureUrl{"services/secureUrl", "https://secure.vellumix3d.com"};
// Empty: the reporter's own address.
inline constexpr SettingKey<QString> MetricsEndpoint{"metrics/endpoint"};

// Usage statistics, feedback and sharing.
inline constexpr SettingKey<bool> SendStatisticsEnabled{"sendStatisticsEnabled", false};
inline constexpr SettingKey<QString> StatisticsUUID{"statisticsUUID"};
// Digests of the agreement texts the user has seen.
inline constexpr SettingKey<QStringList> TrackingAgreementPresented{"trackingAgreementPresented"};
inline constexpr SettingKey<QString> FeedbackMailAddress{"feedBack.mail"};
inline constexpr SettingKey<QDateTime> AskForSharing{"askForSharing"};
// The treatment of an A/B test, by the test's name.
inline constexpr SettingKeyFamily<QString> TestTreatment{"test/%1"};

// The program's own: the folders in which the user last chose model files, an output folder and
// texture images.
inline constexpr SettingKey<QString> LastModelFileImportPath{"lastModelFileImportPath"};
inline constexpr SettingKey<QString> LastModelFileExportPath{"lastModelFileExportPath"};
inline constexpr SettingKey<QString> LastTextureImportPath{"lastTextureImportPath"};

} // namespace SettingsKeys

} // namespace vx
