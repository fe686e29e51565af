#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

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

    // Checks a signature over a message that arrives in pieces, so that a download need never be held
    // whole: Ed25519 reads the message once, in the hash SHA-512(R || A || message), which is taken here
    // as the pieces come; the rest of the check waits for verified(). It asks S below the group order,
    // R and the key canonical points of the main subgroup, [S]B and [k]A not the identity, and
    // [S]B = R + [k]A. That is stricter than libsodium's crypto_sign_verify_detached, which asks of R
    // and the key only that they be canonical and not of small order: a key (or R) of mixed order, a
    // point of the main subgroup plus one of small order, passes there and is refused here. A key that
    // Ed25519 makes, the built-in one among them, lies in the main subgroup, so its signatures pass
    // both alike.
    class Verifier
    {
    public:
        // Throws Error when the key or the signature has the wrong length, as verify() does.
        Verifier(const QString& publicKey, const QString& signature);
        ~Verifier();
        Verifier(const Verifier&) = delete;
        Verifier& operator=(const Verifier&) = delete;

        void addData(QByteArrayView piece);
        // Whether the signature holds for everything added; nothing may be added after it.
        bool verified();

    private:
        struct State;
        std::unique_ptr<State> mState;
    };

    // The key that signs this program's updates. A public key is no secret; it is built in so that no
    // feed or setting can swap it for another.
    static QString updatePublicKey();
};

} // namespace vx
