#pragma once

#include <QObject>
#include <QStringList>

namespace vx {

// The keys of warnings the user chose to ignore always. Nothing is held in memory: every call reads or
// writes the "ignoredWarnings" list of the settings store, so the choice outlives the process.
class GGlobalIgnoreList : public QObject
{
    Q_OBJECT

public:
    static GGlobalIgnoreList* instance();

    QStringList ignoredWarnings() const;
    // Adds or removes (every copy of) the key; a call that changes nothing writes and announces nothing.
    void ignoreWarning(const QString& key, bool ignore);
    bool isWarningIgnored(const QString& key) const;
    void resetIgnoredWarnings();

signals:
    void ignoredWarningsChanged();

private:
    GGlobalIgnoreList() = default;
};

} // namespace vx
