#include "qel_tools/app/ReadAheadLimit.h"

#include <QNetworkReply>

namespace vx {

void ReadAheadLimit::apply(QNetworkReply* reply, qint64 bytes)
{
    // Qt's network thread takes the limit only while it holds the request, and it must have it before
    // the answer comes: once a chunked answer flows faster than it is taken, that thread reads it into
    // its own buffer without end and without a single readyRead, whatever is set later. A GET reaches the
    // thread inside get(), so the limit set here holds; a request with a body (a POST) reaches it from
    // the event loop after post() has returned, so the limit is sent again from there, behind it. The
    // answer's headers are a last point at which the request is surely there.
    reply->setReadBufferSize(bytes);
    const auto again = [reply, bytes] { reply->setReadBufferSize(bytes); };
    QMetaObject::invokeMethod(reply, again, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, again);
}

} // namespace vx
