#include "qel_tools/updates/AppCastFeed.h"

#include "qel_tools/updates/VersionCompare.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>

namespace vx {

AppCastFeed AppCastFeed::parse(const QByteArray& data)
{
    if (data.size() > kMaxBytes)
        return failed(TooLarge);
    AppCastFeed feed;
    QDomDocument document;
    if (!document.setContent(data, false)) {
        feed.mStatus = NoXml;
        return feed;
    }
    const QDomElement rss = document.firstChildElement(QStringLiteral("rss"));
    if (rss.isNull()) {
        feed.mStatus = NotRss;
        return feed;
    }
    const QDomElement channel = rss.firstChildElement(QStringLiteral("channel"));
    if (channel.isNull()) {
        feed.mStatus = NoChannel;
        return feed;
    }
    feed.mStatus = Ok;
    for (QDomNode node = channel.firstChildElement(QStringLiteral("item")); node.isElement();
         node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        const QDomElement enclosure = element.firstChildElement(QStringLiteral("enclosure"));
        Item item;
        item.title = element.firstChildElement(QStringLiteral("title")).text();
        item.releaseNotesLink = element.firstChildElement(QStringLiteral("sparkle:releaseNotesLink")).text();
        item.version = enclosure.attribute(QStringLiteral("sparkle:version"));
        item.downloadUrl = enclosure.attribute(QStringLiteral("url"));
        bool isNumber = false;
        const qint64 length = enclosure.attribute(QStringLiteral("length")).toLongLong(&isNumber);
        item.length = isNumber && length > 0 ? length : 0;
        item.signature = enclosure.attribute(QStringLiteral("sparkle:edSignature"));
        feed.mItems.append(item);
    }
    return feed;
}

QString AppCastFeed::maxBytesText()
{
    return QLocale().formattedDataSize(kMaxBytes, 0, QLocale::DataSizeIecFormat);
}

AppCastFeed AppCastFeed::failed(Status status)
{
    AppCastFeed feed;
    feed.mStatus = status;
    return feed;
}

const AppCastFeed::Item* AppCastFeed::newestAfter(const QString& current) const
{
    const Item* newest = nullptr;
    QString best = current;
    for (const Item& item : mItems) {
        if (item.version.isEmpty())
            continue;
        if (VersionCompare::compare(item.version, best) == 1) {
            best = item.version;
            newest = &item;
        }
    }
    return newest;
}

} // namespace vx
