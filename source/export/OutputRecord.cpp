#include "export/OutputRecord.h"

#include "export/OutputFolder.h"
#include "export/OutputKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vx {

namespace {

// Far above what a run of thousands of models writes.
constexpr qint64 kMaxRecordSize = 64 * 1024 * 1024;
const char kPurpose[] = "record";

// One file name: no folder, not "." or "..", no separator of any platform.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// A name a run writes into the textures folder; anything else in a record is ignored, so a changed
// record cannot make a run remove files elsewhere.
bool isTextureOutput(const QString& relative)
{
    const QString prefix = OutputFolder::texturesFolderName() + QLatin1Char('/');
    return relative.startsWith(prefix) && isPlainName(relative.mid(prefix.size()));
}

} // namespace

QString OutputRecord::fileName()
{
    return QStringLiteral(".vellumix3d-outputs.json");
}

OutputRecord OutputRecord::read(const OutputFolder& folder)
{
    OutputRecord record;
    bool ok = false;
    const QByteArray bytes = folder.readFile(fileName(), kMaxRecordSize, &ok);
    if (!ok)
        return record;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonObject models = root.value(QStringLiteral("models")).toObject();
    for (auto it = models.begin(); it != models.end(); ++it) {
        if (!isPlainName(it.key()) || it.key() == fileName() || it.key() == OutputFolder::lockFileName())
            continue;
        QStringList files;
        const QJsonArray names = it.value().toArray();
        for (const auto& value : names) {
            if (isTextureOutput(value.toString()))
                files.append(value.toString());
        }
        record.mModels.insert(it.key(), files);
    }
    // Sizes and hashes show only that a file is unchanged; that a run of this user wrote it, only the
    // signature does.
    if (!folder.key().checksJson(kPurpose, root))
        return record;
    const QJsonObject digests = root.value(QStringLiteral("files")).toObject();
    for (auto it = digests.begin(); it != digests.end(); ++it) {
        const FileDigest digest = FileDigest::readFrom(it.value().toObject());
        if (digest.isKnown())
            record.mDigests.insert(it.key(), digest);
    }
    return record;
}

QByteArray OutputRecord::toBytes(const OutputKey& key) const
{
    QJsonObject models;
    for (auto it = mModels.begin(); it != mModels.end(); ++it)
        models.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QJsonObject digests;
    const QSet<QString> files = allFiles();
    for (auto it = mDigests.begin(); it != mDigests.end(); ++it) {
        if (!it.value().isKnown() || (!mModels.contains(it.key()) && !files.contains(it.key())))
            continue;
        QJsonObject digest;
        it.value().writeTo(digest);
        digests.insert(it.key(), digest);
    }
    QJsonObject root;
    root.insert(QStringLiteral("models"), models);
    root.insert(QStringLiteral("files"), digests);
    return key.signedJson(kPurpose, root, false);
}

QSet<QString> OutputRecord::allFiles() const
{
    QSet<QString> files;
    for (const QStringList& list : mModels)
        files.unite(QSet<QString>(list.begin(), list.end()));
    return files;
}

} // namespace vx
