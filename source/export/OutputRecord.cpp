#include "export/OutputRecord.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// A relative path that stays inside the output folder; anything else in a record is ignored, so a
// changed record cannot make a run remove files elsewhere.
bool isInsideFolder(const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char('\\')))
        return false;
    const QString clean = QDir::cleanPath(relative);
    return clean == relative && clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

} // namespace

QString OutputRecord::fileName()
{
    return QStringLiteral(".vellumix3d-outputs.json");
}

OutputRecord OutputRecord::read(const QString& outputDirectory)
{
    OutputRecord record;
    QFile file(QDir(outputDirectory).filePath(fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return record;
    const QJsonObject models = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("models")).toObject();
    for (auto it = models.begin(); it != models.end(); ++it) {
        if (!isInsideFolder(it.key()))
            continue;
        QStringList files;
        for (const QJsonValue& value : it.value().toArray()) {
            if (isInsideFolder(value.toString()))
                files.append(value.toString());
        }
        record.mModels.insert(it.key(), files);
    }
    return record;
}

bool OutputRecord::write(const QString& outputDirectory) const
{
    QJsonObject models;
    for (auto it = mModels.begin(); it != mModels.end(); ++it)
        models.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QJsonObject root;
    root.insert(QStringLiteral("models"), models);
    QSaveFile file(QDir(outputDirectory).filePath(fileName()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

QSet<QString> OutputRecord::allFiles() const
{
    QSet<QString> files;
    for (const QStringList& list : mModels)
        files.unite(QSet<QString>(list.begin(), list.end()));
    return files;
}
