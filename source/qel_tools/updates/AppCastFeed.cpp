#include "qel_tools/updates/AppCastFeed.h"

#include "qel_tools/updates/VersionCompare.h"

#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/XmlGuard.h"

#include <QLocale>
#include <QXmlStreamReader>

namespace vx {

namespace {

// How many tokens the reader takes between two looks at the stop.
constexpr int kTokensPerStopCheck = 4096;

// Where the reader stands among the channel's children: before its first "item", in the list of
// elements that follows it, or past the first node between them that is no element.
enum class ItemList
{
    Before,
    In,
    After
};

// The text of an item's child that is read whole (its descendants' text, as QDomElement::text gives).
enum class Field
{
    None,
    Title,
    ReleaseNotesLink
};

} // namespace

AppCastFeed AppCastFeed::parse(const QByteArray& data, const IAbortCheck* stop)
{
    if (data.size() > kMaxBytes)
        return failed(TooLarge);
    XmlLimits limits;
    limits.maxDepth = kMaxDepth;
    switch (XmlGuard::inspect(data, limits).fault) {
    case XmlGuard::None:
        break;
    case XmlGuard::DocumentType:
    case XmlGuard::MarkupDeclaration:
        return failed(DocumentType);
    case XmlGuard::TooDeep:
        return failed(TooDeep);
    case XmlGuard::Encoding:
        return failed(NoXml);
    default:
        return failed(TooCostly);
    }
    // Read as a stream rather than into a tree: a tree costs memory and recursion per level, and the
    // document type (and with it any entity) is refused before a single entity could be expanded.
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    AppCastFeed feed;
    bool isRss = false;
    bool channelSeen = false;
    bool inChannel = false;
    ItemList list = ItemList::Before;
    int depth = 0;
    // The item being read (depth 3 in the channel), its children met so far, and the field being read.
    bool inItem = false;
    bool titleSeen = false;
    bool notesSeen = false;
    bool enclosureSeen = false;
    Field field = Field::None;
    int fieldDepth = 0;
    Item item;
    int tokens = 0;
    while (!reader.atEnd()) {
        if (++tokens % kTokensPerStopCheck == 0 && stop && stop->shouldAbort() != 0)
            return failed(Stopped);
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            return failed(DocumentType);
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxDepth)
                return failed(TooDeep);
            const QStringView name = reader.qualifiedName();
            if (depth == 1) {
                isRss = name == QLatin1String("rss");
            } else if (depth == 2 && isRss && !channelSeen && name == QLatin1String("channel")) {
                channelSeen = true;
                inChannel = true;
            } else if (depth == 3 && inChannel) {
                if (list == ItemList::Before && name == QLatin1String("item"))
                    list = ItemList::In;
                if (list == ItemList::In) {
                    inItem = true;
                    titleSeen = notesSeen = enclosureSeen = false;
                    item = Item();
                }
            } else if (depth == 4 && inItem) {
                if (!titleSeen && name == QLatin1String("title")) {
                    titleSeen = true;
                    field = Field::Title;
                } else if (!notesSeen && name == QLatin1String("sparkle:releaseNotesLink")) {
                    notesSeen = true;
                    field = Field::ReleaseNotesLink;
                } else if (!enclosureSeen && name == QLatin1String("enclosure")) {
                    enclosureSeen = true;
                    const QXmlStreamAttributes attributes = reader.attributes();
                    item.version = attributes.value(QLatin1String("sparkle:version")).toString();
                    item.downloadUrl = attributes.value(QLatin1String("url")).toString();
                    bool isNumber = false;
                    const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&isNumber);
                    item.length = isNumber && length > 0 ? length : 0;
                    item.signature = attributes.value(QLatin1String("sparkle:edSignature")).toString();
                }
                if (field != Field::None && fieldDepth == 0)
                    fieldDepth = depth;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == fieldDepth) {
                field = Field::None;
                fieldDepth = 0;
            }
            if (depth == 3 && inItem) {
                inItem = false;
                feed.mItems.append(item);
            } else if (depth == 2 && inChannel) {
                inChannel = false;
            }
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // A document keeps no text of white space alone between elements; that text counts for nothing.
            if (reader.isWhitespace() && !reader.isCDATA())
                break;
            if (field == Field::Title)
                item.title += reader.text();
            else if (field == Field::ReleaseNotesLink)
                item.releaseNotesLink += reader.text();
            else if (depth == 2 && inChannel && list == ItemList::In)
                list = ItemList::After;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (depth == 2 && inChannel && list == ItemList::In)
                list = ItemList::After;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return failed(NoXml);
    if (!isRss)
        return failed(NotRss);
    if (!channelSeen)
        return failed(NoChannel);
    feed.mStatus = Ok;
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
