#pragma once

#include "export/OutputFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vx {

class OutputKey;

// The journal of a placement (OutputFolder), ".vellumix3d-journal" in the output folder: what a run
// killed while it moved its outputs into place was doing, so that the next run can finish or undo it.
// One JSON object, written compact:
//   "staging"        the run's staging folder in the output folder: ".vx-" and eight letters or digits;
//   "texturesFolder" true when the placement makes the textures folder;
//   "moves"          in order, each {"from": its staged name, "to": "NAME.fbx" or "textures/NAME",
//                    "backup": the name in the staging folder of the file it replaces, "" when it adds
//                    one, "size" and "blake2b" of the staged file once it is written};
//   "commit"         the record's move, of that form, to ".vellumix3d-outputs.json" with no backup;
//   "remove"         the files to remove once committed, each {"name": "textures/NAME", "size",
//                    "blake2b"};
//   "signature"      the keyed BLAKE2b (OutputKey, purpose "journal") of the compact JSON of the object
//                    without it.
// Anyone may have put a journal in the folder, so one is followed only when read checks it whole: its
// signature by this user's key, then every name and digest. Staged and backup names are plain names in
// the staging folder, never its mark; a digest given is well formed; no name is moved onto twice.
struct OutputJournal
{
    struct Entry
    {
        QString staged;
        QString name;
        QByteArray backup; // name in the staging folder for the file it replaces; empty when it adds one
        FileDigest digest; // of the staged file, once written
    };
    struct Removal
    {
        QString name;
        FileDigest digest;
    };

    QByteArray staging;
    bool makesTextures = false;
    QList<Entry> moves;
    Entry commit;
    QList<Removal> removals;

    QByteArray toBytes(const OutputKey& key) const;
    // The journal the bytes hold when it checks out, else nothing.
    static std::optional<OutputJournal> read(const QByteArray& bytes, const OutputKey& key);
    // What may be told of a journal that does not check out: whether its signature does, and the run's
    // folder it names (empty unless of that form).
    static bool isSignedBy(const QByteArray& bytes, const OutputKey& key);
    static QByteArray stagingNamed(const QByteArray& bytes);

    // The names of the output folder: one component that is not "." or ".."; a name of a run's own
    // folder or file (".vx-" and eight letters or digits); "textures/NAME"; a name of the program's
    // outputs, a saved model (only .fbx files are read, and a model keeps its name) or a file of the
    // textures folder, never the lock, the journal, the record or a run's folder.
    static bool isPlainComponent(const QString& name);
    static bool isRunName(const QByteArray& name);
    static bool isTextureName(const QString& name);
    static bool isOutputName(const QString& name);
};

} // namespace vx
