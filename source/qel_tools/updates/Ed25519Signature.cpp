/*
 * Creates Ed25519 key pairs, signs messages and checks signatures with libsodium, passing keys and
 * signatures in and out as Base64 text. The one-shot check and the piecewise one share a single
 * path: the constructor decodes and measures its inputs and starts a SHA-512 hash, each piece
 * extends that hash, and the final step closes it and tests the curve equation. Input of the wrong
 * length throws, while a signature that does not hold gives false.
 */
#include "qel_tools/updates/Ed25519Signature.h"

#include "qel_tools/core/Error.h"

#include <sodium.h>

#include <algorithm>

namespace vx {

namespace {

const char* const kUpdatePublicKey = "D5paISMUeYyrqBg/6BUFghr2HA7UR3iH4Nm/rDRAlyo=";

// Qt skips characters outside the Base64 alphabet instead of reporting them, so damaged text shows
// up only as a wrong size, which callers must check.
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
    // sodium_init returns 1 when the library is already set up, so repeated calls are harmless and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("Failed to initialise the signature library."));
}

// The pointer is valid only while the array lives and is not changed.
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
    // The public key is only measured here; the signing call takes everything it needs from the
    // private key.
    if (decode(publicKey).size() != crypto_sign_PUBLICKEYBYTES)
        throw Error(QStringLiteral("Public key has invalid length"));
    QByteArray sk = decode(privateKey);
    if (sk.size() != crypto_sign_SECRETKEYBYTES)
        throw Error(QStringLiteral("Private key has invalid length"));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytesOf(message),
                         (unsigned long long)message.size(), bytesOf(sk));
    // Wipes the decoded copy only; the caller's text still holds the key.
    sodium_memzero(sk.data(), size_t(sk.size()));
    return encode(signature);
}

bool Ed25519Signature::verify(const QByteArray& message, const QString& publicKey, const QString& signature)
{
    Verifier verifier(publicKey, signature);
    verifier.addData(message);
    return verifier.verified();
}

struct Ed25519Signature::Verifier::State
{
    QByteArray key;
    QByteArray signature; // R (32 bytes), then S (32 bytes)
    crypto_hash_sha512_state hash;
};

Ed25519Signature::Verifier::Verifier(const QString& publicKey, const QString& signature)
    : mState(std::make_unique<State>())
{
    initialise();
    mState->key = decode(publicKey);
    if (mState->key.size() != crypto_sign_PUBLICKEYBYTES)
        throw Error(QStringLiteral("Public key has invalid length"));
    mState->signature = decode(signature);
    if (mState->signature.size() != crypto_sign_BYTES)
        throw Error(QStringLiteral("Signature has invalid length"));
    // The hash must take R, then the key, then the message, so these 64 bytes go in before any
    // piece; S stays out.
    crypto_hash_sha512_init(&mState->hash);
    crypto_hash_sha512_update(&mState->hash, bytesOf(mState->signature), 32);
    crypto_hash_sha512_update(&mState->hash, bytesOf(mState->key), 32);
}

// Defined here because unique_ptr needs the complete State to delete it.
Ed25519Signature::Verifier::~Verifier() = default;

void Ed25519Signature::Verifier::addData(QByteArrayView piece)
{
    crypto_hash_sha512_update(&mState->hash, reinterpret_cast<const unsigned char*>(piece.data()),
                              (unsigned long long)piece.size());
}

bool Ed25519Signature::Verifier::verified()
{
    const unsigned char* key = bytesOf(mState->key);
    const unsigned char* r = bytesOf(mState->signature);
    const unsigned char* s = r + 32;

    // S must be the canonical scalar, below the group order: reduced, it stays the same.
    unsigned char wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
    // Scalars are little-endian, so the zero upper half leaves the value of S unchanged. With L as
    // the group order, L + 5 would reduce to 5, differ from S and be refused.
    std::copy(s, s + 32, wide);
    unsigned char reducedS[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_reduce(reducedS, wide);
    if (sodium_memcmp(reducedS, s, 32) != 0)
        return false;
    // Encodings that are not canonical, points of small order and points outside the main subgroup are
    // refused, for R and for the key alike.
    if (!crypto_core_ed25519_is_valid_point(r) || !crypto_core_ed25519_is_valid_point(key))
        return false;

    unsigned char digest[crypto_hash_sha512_BYTES];
    // Finishing uses up the hash state, so a second call could not repeat this result.
    crypto_hash_sha512_final(&mState->hash, digest);
    unsigned char k[crypto_core_ed25519_SCALARBYTES];
    crypto_core_ed25519_scalar_reduce(k, digest);

    // [S]B - [k]A must be R. Both products fail for a zero scalar or a product at the identity, which
    // no signature of a real key gives.
    unsigned char sb[crypto_core_ed25519_BYTES];
    unsigned char ka[crypto_core_ed25519_BYTES];
    unsigned char expectedR[crypto_core_ed25519_BYTES];
    // The noclamp variants are needed because clamping would alter bits of S and k and break the
    // equation.
    if (crypto_scalarmult_ed25519_base_noclamp(sb, s) != 0 || crypto_scalarmult_ed25519_noclamp(ka, k, key) != 0
        || crypto_core_ed25519_sub(expectedR, sb, ka) != 0)
        return false;
    return crypto_verify_32(expectedR, r) == 0;
}

QString Ed25519Signature::updatePublicKey()
{
    return QString::fromLatin1(kUpdatePublicKey);
}

} // namespace vx
