/*
 * Unpacks in chunks of 16384 bytes and accepts the data only if the zlib stream reaches its end
 * and yields exactly the announced number of bytes; on failure the result stays empty.
 */
#include "qel_tools/property/Compression.h"

#include <zlib.h>

namespace vx {

bool uncompressQtFormat(const QByteArray& compressed, QByteArray* result)
{
    result->clear();
    if (compressed.size() < 4)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(compressed.constData());
    // Widened to 64 bits before shifting, as a first byte of 128 or more would overflow an int;
    // the bytes 00 00 01 02 give 258.
    const quint64 expected = (quint64(bytes[0]) << 24) | (quint64(bytes[1]) << 16) | (quint64(bytes[2]) << 8)
                             | quint64(bytes[3]);
    if (compressed.size() == 4)
        return expected == 0; // qCompress of empty data is the length field alone

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(bytes + 4);
    stream.avail_in = uInt(compressed.size() - 4);

    QByteArray out;
    int status = Z_OK;
    char chunk[16384];
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const qsizetype produced = qsizetype(sizeof(chunk) - stream.avail_out);
        // Tested before appending, so the buffer never holds more than the announced length.
        if (quint64(out.size()) + quint64(produced) > expected) {
            status = Z_DATA_ERROR; // more data than the length field announced
            break;
        }
        out.append(chunk, produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            status = Z_BUF_ERROR; // the stream ends early
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || quint64(out.size()) != expected)
        return false;
    *result = out;
    return true;
}

} // namespace vx
