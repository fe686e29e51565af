#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QAuthenticator;
class QNetworkReply;
class QObject;
class QUrl;

namespace vx {

// Answers the login a staging update service asks for, with the stored staging user and password. The
// password is kept by the settings in the secret store, never in the settings file, and is only ever sent
// over HTTPS or to this machine. The login is kept for the update service alone: the scheme, host and
// port of the setting "services/baseUrl", which every update check is sent to. A request for a login from
// any other address (one a redirect led to) is left unanswered, and its request fails.
//
// When no login is stored, or the stored one was just refused, the network layer's request for it is left
// unanswered too (its request ends with its authentication error) and the user is asked over the active
// window: the request is sent again with the login once it is given (authorization()).
class StagingLogin
{
public:
    enum class Answer
    {
        Refused,  // not for this address: nothing is sent, nothing asked
        Answered, // with the stored login
        Ask,      // left unanswered: the user is to be asked (ask())
    };
    static Answer answer(QNetworkReply* reply, QAuthenticator* authenticator);
    // Asks the user for the login (user, then password; a prompt already up is joined, so one answer serves
    // every request that waits), stores it, and calls `answered` with whether it was given, while `context`
    // is there. Cancel, or the prompt going with its window, gives none and leaves the stored login as it was.
    static void ask(QObject* context, std::function<void(bool given)> answered);
    // The stored login as the value of the header "Authorization", for a request sent again once given.
    static QByteArray authorization();
    // Whether url is on the update service's scheme, host and port.
    static bool isKeptFor(const QUrl& url);
    // Whether the user is being asked for the login now, and how long all the asking of this process has
    // taken: a request's deadline does not run while the user answers.
    static bool isAsking();
    static qint64 askedMs();
};

} // namespace vx
