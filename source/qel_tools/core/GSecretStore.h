#pragma once

#include <QString>

namespace vx {

// Keeps secrets (passwords the user typed) out of the settings file. They go to the desktop's secret
// service through libsecret when a session bus is there to reach it; otherwise, or when the service
// refuses, they are kept in memory for the running session only. Entries are scoped by the
// application's organisation and application names.
class GSecretStore
{
public:
    static void store(const QString& key, const QString& secret);
    static QString lookup(const QString& key);
    static void remove(const QString& key);

    // Whether the desktop's secret service is tried at all (a session bus is named in the environment).
    static bool desktopStoreReachable();
};

} // namespace vx
