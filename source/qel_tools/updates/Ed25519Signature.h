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
    // as the pieces come; the rest of the check waits for verified(). It holds a signature to the same
    // terms as libsodium's crypto_sign_verify_detached: S below the group order, R and the key valid
    // points of the main subgroup, [S]B = R + [k]A.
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
