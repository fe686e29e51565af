#include "qel_tools/updates/Ed25519Signature.h"

#include "qel_tools/core/Error.h"

#include <sodium.h>

namespace vx {

namespace {

const char* const kUpdatePublicKey = "D5paISMUeYyrqBg/6BUFghr2HA7UR3iH4Nm/rDRAlyo=";

QByteArray decode(const QString& base64)
{
    return QByteArray::fromBase64(base64.toLatin1());
}

QString encode(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

void initialise()
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("Failed to initialise the signature library."));
}

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

} // namespace

void Ed25519Signature::createKeyPair(QString& publicKey, QString& privateKey)
{
    initialise();
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), size_t(seed.size()));
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray sk(crypto_sign_SECRETKEYBYTES, '\0');
    if (crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                                 reinterpret_cast<unsigned char*>(sk.data()), bytesOf(seed))
        != 0)
        throw Error(QStringLiteral("Failed to create ED25529 seed."));
    sodium_memzero(seed.data(), size_t(seed.size()));
    publicKey = encode(pk);
    privateKey = encode(sk);
    sodium_memzero(sk.data(), size_t(sk.size()));
}

QString Ed25519Signature::sign(const QByteArray& message, const QString& publicKey, const QString& privateKey)
{
    initialise();
    if (decode(publicKey).size() != crypto_sign_PUBLICKEYBYTES)
        throw Error(QStringLiteral("Public key has invalid length"));
    QByteArray sk = decode(privateKey);
    if (sk.size() != crypto_sign_SECRETKEYBYTES)
        throw Error(QStringLiteral("Private key has invalid length"));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytesOf(message),
                         (unsigned long long)message.size(), bytesOf(sk));
    sodium_memzero(sk.data(), size_t(sk.size()));
    return encode(signature);
}

bool Ed25519Signature::verify(const QByteArray& message, const QString& publicKey, const QString& signature)
{
    initialise();
    const QByteArray pk = decode(publicKey);
    if (pk.size() != crypto_sign_PUBLICKEYBYTES)
        throw Error(QStringLiteral("Public key has invalid length"));
    const QByteArray sig = decode(signature);
    if (sig.size() != crypto_sign_BYTES)
        throw Error(QStringLiteral("Signature has invalid length"));
    return crypto_sign_verify_detached(bytesOf(sig), bytesOf(message), (unsigned long long)message.size(), bytesOf(pk))
           == 0;
}

QString Ed25519Signature::updatePublicKey()
{
    return QString::fromLatin1(kUpdatePublicKey);
}

} // namespace vx
