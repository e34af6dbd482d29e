/*
 * Turns an HTTP body into its unpacked bytes according to its content encoding. decodeContent
 * normalizes the encoding name and picks the zlib framing, then inflated runs the whole body
 * through one zlib stream, collecting output in 16 KiB chunks. Bytes are handed back only with the
 * outcome complete; a failure discards whatever was already unpacked.
 */
#include "infrastructure/auth/ContentDecoding.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace zav {

namespace {

using Outcome = DecodedContent::Outcome;

constexpr int zlibWindowBits = 15;
// Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of the zlib
// ones.
constexpr int gzipWindowBits = 15 + 16;

DecodedContent inflated(const QByteArray& body, int windowBits, qsizetype limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return {Outcome::undecodable, {}};
    // Bodies here are capped far below what one zlib call can take in.
    static_assert(std::numeric_limits<uInt>::max() >= 65536);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());

    QByteArray output;
    std::array<Bytef, 16 * 1024> chunk{};
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = uInt(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        output.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size() - stream.avail_out));
        // Checked after every chunk, so output passes the limit by at most one chunk before
        // unpacking stops; exactly limit bytes are still accepted.
        if (output.size() > limit) {
            inflateEnd(&stream);
            return {Outcome::tooLarge, {}};
        }
    }
    // Input left after the stream's end also fails, including a second gzip member.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    // Z_BUF_ERROR here means the input ended before the stream did.
    if (!whole)
        return {Outcome::undecodable, {}};
    return {Outcome::complete, output};
}

} // namespace

DecodedContent decodeContent(const QByteArray& contentEncoding, const QByteArray& body, qsizetype limit)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity" || body.isEmpty())
        return {Outcome::complete, body};
    if (encoding == "gzip" || encoding == "x-gzip")
        return inflated(body, gzipWindowBits, limit);
    if (encoding == "deflate")
        return inflated(body, zlibWindowBits, limit);
    return {Outcome::undecodable, {}};
}

} // namespace zav
