/*
 * Makes update requests whose redirects are followed by hand, one address at a time. For a
 * finished reply, nextAddress tests where the server points and uses up one of the caller's
 * redirects, and follow then sends the request there. resend repeats a request at its own address
 * with a login.
 */
#include "qel_tools/updates/UpdateUrls.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GDebug.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace vx {

QString UpdateUrls::refusalOf(const QUrl& url)
{
    return tr("The address %1 is neither HTTPS nor on this machine.").arg(GUrlProvider::shownAddress(url));
}

QNetworkRequest UpdateUrls::request(const QUrl& url)
{
    QNetworkRequest request(url);
    // Qt must not follow redirects by itself, or nextAddress could not test an address before it
    // is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

bool UpdateUrls::isRedirect(const QNetworkReply* reply)
{
    // Integer division keeps the first digit: 302 gives 3. A reply without an HTTP status gives 0
    // and is no redirect.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3;
}

QUrl UpdateUrls::nextAddress(const QNetworkReply* reply, int& redirectsLeft, QString* refusal)
{
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // An empty address with `refusal` untouched means there is nothing to follow; a refused
    // redirect also returns an empty address but sets the text.
    if (reply->error() != QNetworkReply::NoError || !isRedirect(reply) || target.isEmpty())
        return {};
    const QUrl next = reply->url().resolved(target);
    if (!next.isValid() || !GUrlProvider::isSecureOrLoopback(next)) {
        GDebug(WARN, "UpdateUrls") << "redirect refused, it is neither HTTPS nor local:"
                                   << GUrlProvider::shownAddress(next);
        *refusal = tr("The server sent the request on to %1, which is neither HTTPS nor on this machine.")
                       .arg(GUrlProvider::shownAddress(next));
        return {};
    }
    // With one redirect left, the first passes and brings the count to 0, and the next is refused.
    if (redirectsLeft <= 0) {
        GDebug(WARN, "UpdateUrls") << "redirect refused, there were too many:" << GUrlProvider::shownAddress(next);
        *refusal = tr("The server sent the request on more than %1 times.").arg(kMaxRedirects);
        return {};
    }
    --redirectsLeft;
    return next;
}

namespace {

QNetworkReply* send(const QNetworkReply* reply, const QNetworkRequest& request, bool keepMethod)
{
    // A repeated POST goes out with an empty body; the earlier body is not carried over.
    if (keepMethod && reply->operation() == QNetworkAccessManager::PostOperation)
        return reply->manager()->post(request, QByteArray());
    return reply->manager()->get(request);
}

} // namespace

QNetworkReply* UpdateUrls::follow(const QNetworkReply* reply, const QUrl& address)
{
    QNetworkRequest request = reply->request();
    // The copied request keeps its other headers and attributes, but the login must not reach an
    // address it was not meant for.
    request.setUrl(address);
    // A null value takes the header off.
    request.setRawHeader(kLoginHeader, QByteArray());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // HTTP has 307 and 308 keep the method, so a POST stays a POST; after other redirects it
    // becomes a GET.
    return send(reply, request, status == 307 || status == 308);
}

QNetworkReply* UpdateUrls::resend(const QNetworkReply* reply, const QByteArray& authorization)
{
    QNetworkRequest request = reply->request();
    request.setRawHeader(kLoginHeader, authorization);
    // The address is unchanged, so the method is kept.
    return send(reply, request, true);
}

} // namespace vx
