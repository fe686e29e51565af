#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vx {

// The key with which this user's packing runs sign the output folder's own files (the record, the
// journal, a staging folder's mark). A size and a hash show only that a file is unchanged, and the
// hash of an empty file or of a published texture is known to anyone; a signature shows that a run of
// this user on this machine wrote the state that names the file. State that does not check out is
// taken as showing no file as the program's.
//
// The key is 32 random bytes in a file of its own (see location), made once with owner-only access in
// a folder with owner-only access, and moved under its name whole, so two programs starting at once
// end up with one key. It is used only while the file is a plain file of this user that no one else
// may read or write, of exactly the key's size, in a folder of this user that no one else may write,
// and outside the output folder it signs; otherwise, or when it cannot be made, there is no key, and
// nothing checks out.
//
// A program makes the key under a temporary name ("output-key.new-" and 16 hex digits) while it holds
// an flock on the key's folder, and the next one to take that lock removes the temporary files a
// killed program left: no living program is between writing one and moving it then.
class OutputKey
{
public:
    // Where the key file is: "vellumix3d/output-key" under $XDG_DATA_HOME when that is an absolute
    // path, else under ".local/share" in the home folder ($HOME when absolute, else the one the
    // password database gives this user); empty when there is no home folder. A folder whose name is
    // not UTF-8 is given with those bytes as "\xFF", and holds no key for the program.
    static QString location();
    // True when the key's place lies inside `folder` or is it, however either path is spelt.
    static bool liesInside(const QString& folder);
    OutputKey() = default;
    // A key of the given bytes (32, else no key), for a format checked on its own, as a fuzzer does.
    static OutputKey fromBytes(const QByteArray& key);
    // This user's key, made when there is none yet; none when the key's place lies inside
    // `outputFolder` (a path; empty for none), which would carry the key along wherever it is copied.
    static OutputKey forThisUser(const QString& outputFolder = QString());

    bool isUsable() const { return !mKey.isEmpty(); }
    // True when this call made the key: whatever a run signed before it checks out with no key now.
    bool isNew() const { return mNew; }
    // Why there is no key: the key file and the cause.
    QString problem() const { return mProblem; }
    // How the user mends what problem names, as an instruction.
    QString mend() const { return mMend; }

    // The keyed BLAKE2b (32 bytes, in hex) of `bytes` signed for `purpose`, which keeps a signature made
    // for one kind of file from counting for another; empty without a key.
    QByteArray sign(const QByteArray& purpose, const QByteArray& bytes) const;
    // True when `signature` is the one sign gives; never without a key.
    bool checks(const QByteArray& purpose, const QByteArray& bytes, const QByteArray& signature) const;

    // A JSON object signed as a whole: its members with "signature", the signature of the compact JSON
    // of the object without it. Indented or compact.
    QByteArray signedJson(const QByteArray& purpose, QJsonObject object, bool compact) const;
    // True when the object's "signature" is that of the rest of it.
    bool checksJson(const QByteArray& purpose, QJsonObject object) const;

private:
    QByteArray mKey;
    QString mProblem;
    QString mMend;
    bool mNew = false;
};

} // namespace vx
