/*
 * Turns the journal of a placement into signed JSON and back. toBytes gathers the fields and signs
 * them as one object; read checks that signature before it looks at a field, then builds a journal
 * entry by entry and gives nothing at the first name or digest that fails, so a caller never gets
 * half a journal. The name checks at the end keep no state and decide which paths a journal may
 * carry. isSignedBy and stagingNamed answer narrower questions about bytes without that full
 * check.
 */
#include "export/OutputJournal.h"

#include "export/OutputFolder.h"
#include "export/OutputKey.h"
#include "export/OutputRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace vx {

namespace {

// Signing and checking must pass the same purpose, or read would refuse what toBytes wrote.
const char kPurpose[] = "journal";

QJsonObject toJson(const OutputJournal::Entry& entry)
{
    QJsonObject move;
    move.insert(QStringLiteral("from"), entry.staged);
    move.insert(QStringLiteral("to"), entry.name);
    move.insert(QStringLiteral("backup"), QString::fromLatin1(entry.backup));
    // A file not staged yet has no digest; its fields are left out, which readEntry accepts as
    // unknown.
    if (entry.digest.isKnown())
        entry.digest.writeTo(move);
    return move;
}

// A move as the journal gives it; false when a name is not of its form or a digest it gives is not well
// formed (a run writes one or none).
bool readEntry(const QJsonObject& move, OutputJournal::Entry* entry)
{
    entry->staged = move.value(QStringLiteral("from")).toString();
    entry->name = move.value(QStringLiteral("to")).toString();
    entry->backup = move.value(QStringLiteral("backup")).toString().toLatin1();
    entry->digest = FileDigest::readFrom(move);
    // The target name is left to the caller, since moves and the commit have different rules. A
    // "blake2b" that is there but gives no known digest refuses the entry, so damage is not taken
    // for a file still unwritten.
    return OutputJournal::isPlainComponent(entry->staged) && entry->staged != OutputFolder::stagingMarkName()
           && (entry->backup.isEmpty() || OutputJournal::isPlainComponent(QString::fromLatin1(entry->backup)))
           && (entry->digest.isKnown() || !move.contains(QStringLiteral("blake2b")));
}

} // namespace

QByteArray OutputJournal::toBytes(const OutputKey& key) const
{
    QJsonArray moveList;
    for (const Entry& entry : moves)
        moveList.append(toJson(entry));
    QJsonArray removalList;
    for (const Removal& removal : removals) {
        QJsonObject object;
        object.insert(QStringLiteral("name"), removal.name);
        removal.digest.writeTo(object);
        removalList.append(object);
    }
    QJsonObject journal;
    journal.insert(QStringLiteral("staging"), QString::fromLatin1(staging));
    journal.insert(QStringLiteral("texturesFolder"), makesTextures);
    journal.insert(QStringLiteral("moves"), moveList);
    journal.insert(QStringLiteral("commit"), toJson(commit));
    journal.insert(QStringLiteral("remove"), removalList);
    // Signed last: a field inserted after this would not be covered.
    return key.signedJson(kPurpose, journal, true);
}

std::optional<OutputJournal> OutputJournal::read(const QByteArray& bytes, const OutputKey& key)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (!key.checksJson(kPurpose, object))
        return std::nullopt;
    OutputJournal journal;
    journal.staging = object.value(QStringLiteral("staging")).toString().toLatin1();
    if (!isRunName(journal.staging) || !readEntry(object.value(QStringLiteral("commit")).toObject(), &journal.commit)
        || journal.commit.name != OutputRecord::fileName() || !journal.commit.backup.isEmpty())
        return std::nullopt;
    journal.makesTextures = object.value(QStringLiteral("texturesFolder")).toBool();
    // Targets seen so far; a second move to "textures/a.png" refuses the whole journal.
    QSet<QString> names;
    const QJsonArray moves = object.value(QStringLiteral("moves")).toArray();
    for (const auto& value : moves) {
        Entry entry;
        if (!readEntry(value.toObject(), &entry) || !isOutputName(entry.name) || names.contains(entry.name))
            return std::nullopt;
        names.insert(entry.name);
        journal.moves.append(entry);
    }
    const QJsonArray removals = object.value(QStringLiteral("remove")).toArray();
    for (const auto& value : removals) {
        const QJsonObject removal = value.toObject();
        const Removal entry{removal.value(QStringLiteral("name")).toString(), FileDigest::readFrom(removal)};
        // Unlike a move, a removal needs a known digest, as the file may go only while it still
        // matches.
        if (!isTextureName(entry.name) || !entry.digest.isKnown())
            return std::nullopt;
        journal.removals.append(entry);
    }
    return journal;
}

bool OutputJournal::isSignedBy(const QByteArray& bytes, const OutputKey& key)
{
    return key.checksJson(kPurpose, QJsonDocument::fromJson(bytes).object());
}

QByteArray OutputJournal::stagingNamed(const QByteArray& bytes)
{
    const QByteArray staging =
        QJsonDocument::fromJson(bytes).object().value(QStringLiteral("staging")).toString().toLatin1();
    return isRunName(staging) ? staging : QByteArray();
}

bool OutputJournal::isPlainComponent(const QString& name)
{
    // A zero character would cut the name short in a system call taking a C string.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool OutputJournal::isRunName(const QByteArray& name)
{
    // Four characters of prefix plus eight make 12: ".vx-ab12cd34" passes, ".vx-AB12cd34" fails at
    // index 4.
    if (name.size() != 12 || !name.startsWith(".vx-"))
        return false;
    for (int i = 4; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool OutputJournal::isTextureName(const QString& name)
{
    const QString prefix = OutputFolder::texturesFolderName() + QLatin1Char('/');
    // "textures/a/b.png" leaves "a/b.png", refused for its slash; "textures/" leaves an empty
    // name, also refused.
    return name.startsWith(prefix) && isPlainComponent(name.mid(prefix.size()));
}

bool OutputJournal::isOutputName(const QString& name)
{
    return isTextureName(name) || (isPlainComponent(name) && name.endsWith(QLatin1String(".fbx"), Qt::CaseInsensitive));
}

} // namespace vx
