#pragma once

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace vx {

// Address rules shared by the update check, the updater and the update download: every request they
// send, and every redirect one of them is sent on to, keeps to the same rule.
class UpdateUrls
{
    Q_DECLARE_TR_FUNCTIONS(UpdateUrls)

public:
    // A real service redirects once or twice (to its mirror, to a signed address).
    static constexpr int kMaxRedirects = 5;
    // The header that carries a login.
    static constexpr char kLoginHeader[] = "Authorization";
    // Whether the reply's answer is a redirect (its body is none of the file's or the feed's).
    static bool isRedirect(const QNetworkReply* reply);

    // "... is neither HTTPS nor on this machine", naming the address.
    static QString refusalOf(const QUrl& url);

    // A request to url whose redirects are not followed by the network layer but by nextAddress and follow.
    static QNetworkRequest request(const QUrl& url);
    // The address an ended reply sends its request on to, resolved against the reply's own and counted
    // against redirectsLeft. Empty when the reply is no redirect; empty too, with *refusal saying why,
    // when the address breaks the rule or no redirect is left.
    static QUrl nextAddress(const QNetworkReply* reply, int& redirectsLeft, QString* refusal);
    // The reply's request sent again, to address, as its redirect asks: 307 and 308 keep the method (and
    // the empty body the update requests send), the others turn it into a GET. A login the request carried
    // stays behind: the address it was given for is the one that asked.
    static QNetworkReply* follow(const QNetworkReply* reply, const QUrl& address);
    // The reply's request sent again as it was, to its address by its method, with the login it asked for
    // (the header "Authorization").
    static QNetworkReply* resend(const QNetworkReply* reply, const QByteArray& authorization);
};

} // namespace vx
