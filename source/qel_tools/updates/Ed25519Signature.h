#pragma once

#include <QByteArray>
#include <QString>

namespace vx {

// Ed25519 keys and signatures as Base64 text: public key 32 bytes, private key 64 bytes (seed and
// public key, as the signature library keeps it), signature 64 bytes.
class Ed25519Signature
{
public:
    static void createKeyPair(QString& publicKey, QString& privateKey);
    static QString sign(const QByteArray& message, const QString& publicKey, const QString& privateKey);
    // Throws Error when the key or the signature has the wrong length.
    static bool verify(const QByteArray& message, const QString& publicKey, const QString& signature);

    // The key that signs this program's updates. A public key is no secret; it is built in so that no
    // feed or setting can swap it for another.
    static QString updatePublicKey();
};

} // namespace vx
