#include "qel_tools/updates/StagingLogin.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/UpdateUrls.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/GNestedLoop.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QNetworkReply>
#include <QScopeGuard>

namespace vx {

namespace {

int gAsking = 0;
qint64 gAskedMs = 0;

// Asked over the active window, modal to it alone.
QString askText(const QString& label, QLineEdit::EchoMode echo, const QString& value)
{
    ++gAsking;
    QElapsedTimer clock;
    clock.start();
    const auto asked = qScopeGuard([&clock] {
        gAskedMs += clock.elapsed();
        --gAsking;
    });
    // A check by hand shows a busy pointer; over the prompt the pointer is the ordinary one.
    const bool busy = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor();
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const auto restore = qScopeGuard([busy] {
        if (busy)
            QGuiApplication::restoreOverrideCursor();
    });
    QInputDialog dialog(GMessageBox::windowFor(nullptr));
    if (dialog.parentWidget())
        dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QStringLiteral("Staging server"));
    dialog.setLabelText(label);
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(value);
    // The network layer takes the login only within its request for it: this one question runs a loop of
    // its own, which the window counts so that it stays until the loop has returned.
    const GNestedLoop loop(&dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

// The port an address reaches, its scheme's own when it names none.
int portOf(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

bool StagingLogin::isAsking()
{
    return gAsking > 0;
}

qint64 StagingLogin::askedMs()
{
    return gAskedMs;
}

bool StagingLogin::isKeptFor(const QUrl& url)
{
    // QUrl keeps scheme and host in lower case, so equal addresses compare equal however they were typed.
    const QUrl service(GSettings().value(SettingsKeys::ServicesBaseUrl));
    return url.scheme() == service.scheme() && url.host() == service.host() && portOf(url) == portOf(service);
}

void StagingLogin::answer(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // Left unanswered, the request ends with its authentication error.
    if (!GUrlProvider::isSecureOrLoopback(reply->url())) {
        GDebug(WARN, "StagingLogin") << "login refused for an address that is neither HTTPS nor local:"
                                     << GUrlProvider::shownAddress(reply->url());
        return;
    }
    // Nor anywhere a redirect leads, nor asked for there: another server's request for a login would
    // otherwise get the staging password, or the user's typing of it.
    if (!isKeptFor(reply->url())) {
        GDebug(WARN, "StagingLogin") << "login refused for an address other than the update service's:"
                                     << GUrlProvider::shownAddress(reply->url());
        return;
    }
    if (authenticator->user() == GSettings().stagingUser()) {
        const QString user = askText(QStringLiteral("Username:"), QLineEdit::Normal, GSettings().stagingUser());
        GSettings().setStagingUser(user);
    }
    if (authenticator->password() == GSettings().stagingPassword()) {
        const QString password = askText(QStringLiteral("Password:"), QLineEdit::Password,
                                         GSettings().stagingPassword());
        GSettings().setStagingPassword(password);
    }
    authenticator->setUser(GSettings().stagingUser());
    authenticator->setPassword(GSettings().stagingPassword());
}

} // namespace vx
