#pragma once

class QAuthenticator;
class QNetworkReply;

namespace vx {

// Answers the login a staging update service asks for, with the stored staging user and password,
// asking the user again when the stored ones were just refused. The password is kept by the settings
// in the secret store, never in the settings file, and is only ever sent over HTTPS or to this machine.
class StagingLogin
{
public:
    static void answer(QNetworkReply* reply, QAuthenticator* authenticator);
};

} // namespace vx
