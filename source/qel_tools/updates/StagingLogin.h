#pragma once

#include <QtGlobal>

class QAuthenticator;
class QNetworkReply;
class QUrl;

namespace vx {

// Answers the login a staging update service asks for, with the stored staging user and password,
// asking the user again when the stored ones were just refused. The password is kept by the settings
// in the secret store, never in the settings file, and is only ever sent over HTTPS or to this machine.
// The login is kept for the update service alone: the scheme, host and port of the setting
// "services/baseUrl", which every update check is sent to. A request for a login from any other
// address (one a redirect led to) is left unanswered, and its request fails.
class StagingLogin
{
public:
    static void answer(QNetworkReply* reply, QAuthenticator* authenticator);
    // Whether url is on the update service's scheme, host and port.
    static bool isKeptFor(const QUrl& url);
    // Whether the user is being asked for the login now, and how long all the asking of this process has
    // taken: a request's deadline does not run while the user answers.
    static bool isAsking();
    static qint64 askedMs();
};

} // namespace vx
