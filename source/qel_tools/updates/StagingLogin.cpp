#include "qel_tools/updates/StagingLogin.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/UpdateUrls.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QList>
#include <QNetworkReply>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

namespace vx {

namespace {

using Typed = std::function<void(std::optional<QString>)>;

// The one asking of the login under way, and the requests that wait on its answer.
struct Asking
{
    QList<std::pair<QPointer<QObject>, std::function<void(bool)>>> waiting;
    // The window asked over: both prompts open over it, also when the first has just gone and the window
    // system has not yet made another window active.
    QPointer<QWidget> over;
    QElapsedTimer clock;
    bool arrow = false;
};

Asking* gAsking = nullptr;
qint64 gAskedMs = 0;

// Opens a prompt over `over`, modal to it alone; `typed` gets the text, or nothing when cancelled or when the
// prompt went with its window unanswered.
void openPrompt(QWidget* over, const QString& label, QLineEdit::EchoMode echo, const QString& value, Typed typed)
{
    auto* dialog = new QInputDialog(over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Staging server"));
    dialog->setLabelText(label);
    dialog->setTextEchoMode(echo);
    dialog->setTextValue(value);
    auto pending = std::make_shared<Typed>(std::move(typed));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pending](int result) {
        if (const Typed take = std::exchange(*pending, {}))
            take(result == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt);
    });
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(), [pending] {
        if (const Typed take = std::exchange(*pending, {}))
            take(std::nullopt);
    });
    dialog->open();
}

void endAsking(bool given)
{
    const std::unique_ptr<Asking> asking(std::exchange(gAsking, nullptr));
    gAskedMs += asking->clock.elapsed();
    if (asking->arrow)
        QGuiApplication::restoreOverrideCursor();
    for (const auto& [context, answered] : asking->waiting) {
        if (context)
            answered(given);
    }
}

// The port an address reaches, its scheme's own when it names none.
int portOf(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

bool StagingLogin::isAsking()
{
    return gAsking != nullptr;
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

QByteArray StagingLogin::authorization()
{
    const GSettings settings;
    return "Basic " + (settings.stagingUser() + QLatin1Char(':') + settings.stagingPassword()).toUtf8().toBase64();
}

StagingLogin::Answer StagingLogin::answer(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // Left unanswered, the request ends with its authentication error.
    if (!GUrlProvider::isSecureOrLoopback(reply->url())) {
        GDebug(WARN, "StagingLogin") << "login refused for an address that is neither HTTPS nor local:"
                                     << GUrlProvider::shownAddress(reply->url());
        return Answer::Refused;
    }
    // Nor anywhere a redirect leads, nor asked for there: another server's request for a login would
    // otherwise get the staging password, or the user's typing of it.
    if (!isKeptFor(reply->url())) {
        GDebug(WARN, "StagingLogin") << "login refused for an address other than the update service's:"
                                     << GUrlProvider::shownAddress(reply->url());
        return Answer::Refused;
    }
    const GSettings settings;
    const QString user = settings.stagingUser();
    const QString password = settings.stagingPassword();
    // The login the request carried, or the one the network layer just tried, was refused: the user is asked
    // rather than the server sent the same again.
    const bool refused = reply->request().hasRawHeader(UpdateUrls::kLoginHeader)
                         || (authenticator->user() == user && authenticator->password() == password);
    if (refused || user.isEmpty() || password.isEmpty()) {
        // Unanswered only when empty: the network layer sends again a login the authenticator still holds.
        *authenticator = QAuthenticator();
        return Answer::Ask;
    }
    authenticator->setUser(user);
    authenticator->setPassword(password);
    return Answer::Answered;
}

void StagingLogin::ask(QObject* context, std::function<void(bool given)> answered)
{
    if (gAsking) {
        gAsking->waiting.append({context, std::move(answered)});
        return;
    }
    gAsking = new Asking;
    gAsking->waiting.append({context, std::move(answered)});
    gAsking->over = GMessageBox::windowFor(nullptr);
    gAsking->clock.start();
    // A check by hand shows a busy pointer; over the prompt the pointer is the ordinary one.
    gAsking->arrow = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor();
    if (gAsking->arrow)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const GSettings settings;
    openPrompt(gAsking->over, QStringLiteral("Username:"), QLineEdit::Normal, settings.stagingUser(),
               [](const std::optional<QString>& user) {
                   if (!user) {
                       endAsking(false);
                       return;
                   }
                   openPrompt(gAsking->over, QStringLiteral("Password:"), QLineEdit::Password,
                              GSettings().stagingPassword(), [user](const std::optional<QString>& password) {
                                  if (password) {
                                      GSettings settings;
                                      settings.setStagingUser(*user);
                                      settings.setStagingPassword(*password);
                                  }
                                  endAsking(password.has_value());
                              });
               });
}

} // namespace vx
