#include "qel_tools/updates/StagingLogin.h"

#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/UpdateUrls.h"

#include <QAuthenticator>
#include <QInputDialog>
#include <QNetworkReply>

namespace vx {

void StagingLogin::answer(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // Left unanswered, the request ends with its authentication error.
    if (!UpdateUrls::isSecureOrLoopback(reply->url())) {
        GDebug(WARN, "StagingLogin") << "login refused for an address that is neither HTTPS nor local:"
                                     << reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        return;
    }
    if (authenticator->user() == GSettings().stagingUser()) {
        const QString user = QInputDialog::getText(nullptr, QStringLiteral("Staging server"),
                                                   QStringLiteral("Username:"), QLineEdit::Normal,
                                                   GSettings().stagingUser());
        GSettings().setStagingUser(user);
    }
    if (authenticator->password() == GSettings().stagingPassword()) {
        const QString password = QInputDialog::getText(nullptr, QStringLiteral("Staging server"),
                                                       QStringLiteral("Password:"), QLineEdit::Password,
                                                       GSettings().stagingPassword());
        GSettings().setStagingPassword(password);
    }
    authenticator->setUser(GSettings().stagingUser());
    authenticator->setPassword(GSettings().stagingPassword());
}

} // namespace vx
