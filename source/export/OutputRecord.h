#pragma once

#include "export/OutputFiles.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vx {

class OutputFolder;
class OutputKey;

// The record a packing run keeps in its output folder of what runs wrote there: each saved model file
// with the textures it names. A later run replaces only what the record names and removes only files
// that it names and no kept model still needs, so files the program did not write are never touched.
// With each file it keeps the size and hash it was written with: a file that no longer matches is not
// the program's any more. Records of runs before the hashes were kept have none.
// The record is signed with this user's OutputKey; the sizes and hashes of one that does not check out
// (planted, or written by another user or on another machine) are not taken, as if it had none.
// Paths are relative to the output folder, with "/" separators. The record is a file of the folder that
// anyone may have changed: only model names that are plain file names and texture names of the form
// "textures/NAME" are taken from it, and a run still touches only plain files under those names.
class OutputRecord
{
public:
    // The record's file name inside the output folder.
    static QString fileName();

    // The record of an output folder; empty when there is none or it cannot be read, is not a plain
    // file or is larger than any record a run writes (then nothing counts as written by the program).
    static OutputRecord read(const OutputFolder& folder);
    // The record file's bytes, signed with the key.
    QByteArray toBytes(const OutputKey& key) const;

    bool hasModel(const QString& model) const { return mModels.contains(model); }
    QStringList models() const { return mModels.keys(); }
    QStringList filesOf(const QString& model) const { return mModels.value(model); }
    void setModel(const QString& model, const QStringList& files) { mModels.insert(model, files); }
    void removeModel(const QString& model) { mModels.remove(model); }
    // Every file some model of the record names.
    QSet<QString> allFiles() const;
    // The size and hash a file (a model or a texture) was written with; unknown when not recorded.
    FileDigest digestOf(const QString& name) const { return mDigests.value(name); }
    // Only the digests of names the record holds when it is written are kept.
    void setDigest(const QString& name, const FileDigest& digest) { mDigests.insert(name, digest); }

private:
    QMap<QString, QStringList> mModels;
    QMap<QString, FileDigest> mDigests;
};

} // namespace vx
