// libsecret (through GLib) must come before any Qt header: GLib uses "signals" as a plain name.
#include <libsecret/secret.h>

#include "qel_tools/core/GSecretStore.h"

#include "qel_tools/core/GDebug.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace vx {

namespace {

// Stores, reads and clears named strings in the desktop's secret service, with a mutex-guarded
// table in memory as the fallback. An entry is found by two attributes, the application scope and
// the key, so storing and reading must build both alike. store tries the service first and falls
// back to the table; lookup goes the other way, because a value in the table is one the service
// did not take. The service calls are synchronous and block the calling thread.
const SecretSchema* schema()
{
    static const SecretSchema s = {"org.vellumix3d.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

QByteArray applicationScope()
{
    return (QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName()).toUtf8();
}

struct SessionSecrets
{
    QMutex mutex;
    QHash<QByteArray, QString> values;
};

SessionSecrets& session()
{
    static SessionSecrets s;
    return s;
}

// The scope is taken at the call, so a value kept before the organisation or application name
// changes is not found afterwards.
QByteArray sessionKey(const QString& key)
{
    return applicationScope() + '\n' + key.toUtf8();
}

// Takes over the error and frees it, so the caller must not use it afterwards; a null error is
// logged as unknown.
void logError(const char* what, GError* error)
{
    GDebug(WARN, "GSecretStore") << what << (error && error->message ? error->message : "unknown error");
    if (error)
        g_error_free(error);
}

} // namespace

bool GSecretStore::desktopStoreReachable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

void GSecretStore::store(const QString& key, const QString& secret)
{
    if (desktopStoreReachable()) {
        const QByteArray scope = applicationScope();
        const QByteArray name = key.toUtf8();
        const QByteArray label = QCoreApplication::applicationName().toUtf8() + ' ' + name;
        GError* error = nullptr;
        bool ok = false;
        if (secret.isEmpty()) {
            secret_password_clear_sync(schema(), nullptr, &error, "application", scope.constData(), "key",
                                       name.constData(), nullptr);
            // The clear call also returns false when there was nothing to remove, which is no
            // failure here, so only the error decides.
            ok = error == nullptr;
        } else {
            ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                            secret.toUtf8().constData(), nullptr, &error, "application",
                                            scope.constData(), "key", name.constData(), nullptr);
        }
        if (ok) {
            // lookup reads the table first: a copy left from an earlier refusal would hide the
            // value the service now holds.
            QMutexLocker locker(&session().mutex);
            session().values.remove(sessionKey(key));
            return;
        }
        logError("secret service refused to store, keeping it for this session:", error);
    }
    QMutexLocker locker(&session().mutex);
    if (secret.isEmpty())
        session().values.remove(sessionKey(key));
    else
        session().values.insert(sessionKey(key), secret);
}

QString GSecretStore::lookup(const QString& key)
{
    {
        // The inner block releases the lock before the service is asked, so a slow answer does not
        // keep other threads from the table.
        QMutexLocker locker(&session().mutex);
        const auto found = session().values.constFind(sessionKey(key));
        if (found != session().values.cend())
            return found.value();
    }
    if (!desktopStoreReachable())
        return QString();
    const QByteArray scope = applicationScope();
    const QByteArray name = key.toUtf8();
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", scope.constData(), "key",
                                               name.constData(), nullptr);
    if (error) {
        logError("secret service lookup failed:", error);
        return QString();
    }
    // For a key the service does not know, the value is null without an error, and fromUtf8 makes
    // that a null QString.
    const QString result = QString::fromUtf8(value);
    secret_password_free(value);
    return result;
}

void GSecretStore::remove(const QString& key)
{
    store(key, QString());
}

} // namespace vx
