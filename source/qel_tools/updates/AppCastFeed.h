#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vx {

class IAbortCheck;

// The update feed: an RSS "app cast" whose items carry an "enclosure" with the version in its
// "sparkle:version" attribute. Names are matched literally, prefix included, as the service writes them.
class AppCastFeed
{
public:
    enum Status
    {
        Ok,
        NoXml,
        NotRss,
        NoChannel,
        TooLarge,
        TooDeep,      // elements nested deeper than kMaxDepth
        DocumentType, // a document type declaration, whose entities could expand the feed many times over
        Stopped,      // the parse was told to stop
        TooCostly     // an element with more attributes, or a name or value longer, than XmlGuard allows
    };

    // A real feed is a few KB; the reader stops past this many bytes.
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    // kMaxBytes as messages name it ("1 MiB").
    static QString maxBytesText();
    // No real feed nests more than a few levels (rss, channel, item, enclosure, a description's markup).
    static constexpr int kMaxDepth = 32;

    struct Item
    {
        QString title;
        QString version;
        QString downloadUrl;      // the enclosure's "url"
        qint64 length = 0;        // the enclosure's "length" in bytes; 0 when it states none
        QString signature;        // the enclosure's "sparkle:edSignature" (Base64)
        QString releaseNotesLink; // "sparkle:releaseNotesLink"
    };

    // Reads the items up to the end of the channel or the first node between items that is not an
    // element (a comment ends the list). Every element met counts as an item, whatever its name.
    // More than kMaxBytes is TooLarge, unread. The bytes are read as a stream, and a feed deeper than
    // kMaxDepth, or with a document type declaration, is refused by XmlGuard before the reader sees it. A stop that
    // the check asks for ends the parse as Stopped.
    static AppCastFeed parse(const QByteArray& data, const IAbortCheck* stop = nullptr);
    // A feed that failed before its bytes could be parsed.
    static AppCastFeed failed(Status status);

    Status status() const { return mStatus; }
    const QList<Item>& items() const { return mItems; }

    // The newest item that is newer than current, or null. Items without a version are skipped: an empty
    // version would otherwise outrank every numbered one. Ties keep the earlier item.
    const Item* newestAfter(const QString& current) const;

private:
    Status mStatus = NoXml;
    QList<Item> mItems;
};

} // namespace vx
