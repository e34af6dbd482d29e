#pragma once

#include <QByteArray>

namespace zav {

// An answer's body as its Content-Encoding names it. The client asks for gzip or deflate and
// unpacks them itself, so that a stream that is damaged, cut short or followed by stray
// bytes is told apart from a whole answer, and the size limit applies to what it unpacks to.
struct DecodedContent {
    enum class Outcome {
        complete,
        tooLarge,    // unpacks to more than the limit; unpacking stopped there
        undecodable, // damaged, incomplete, or an encoding the client did not ask for
    };

    Outcome outcome = Outcome::complete;
    QByteArray bytes; // the unpacked body when complete
};

// The value of "Accept-Encoding" that names what decodeContent unpacks.
inline constexpr const char* acceptedContentEncodings = "gzip, deflate";

// Unpacks `body` as `contentEncoding` says: none or "identity" as it is, "gzip" (or
// "x-gzip") and "deflate" (a zlib stream) through zlib. An empty body stays empty.
DecodedContent decodeContent(const QByteArray& contentEncoding, const QByteArray& body, qsizetype limit);

} // namespace zav
