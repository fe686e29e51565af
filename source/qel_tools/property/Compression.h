#pragma once

#include <QByteArray>

namespace vx {

// Qt's compressed form (qCompress): a 4-byte big-endian length of the uncompressed data, then a
// zlib stream. Unlike qUncompress this tells corrupt data apart from an empty result and never
// sizes its buffer from the length field alone.
bool uncompressQtFormat(const QByteArray& compressed, QByteArray* result);

} // namespace vx
