#include "domain/Utf8Text.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zav::text {

namespace {

// Widens the bytes into out while they are ASCII; false at the first one that is not.
bool widenAscii(const char* in, std::size_t size, char16_t* out)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (at + 8 <= size) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(bytes, zero));
        at += 8;
    }
#endif
    for (; at < size; ++at) {
        const auto byte = static_cast<unsigned char>(in[at]);
        if (byte >= 0x80)
            return false;
        out[at] = byte;
    }
    return true;
}

} // namespace

QString fromUtf8(const char* utf8, qsizetype size)
{
    // Ids, names and most messages are ASCII, which widens byte for byte in one pass: much
    // quicker than the general UTF-8 decoder for short strings, with the same result.
    // Anything else goes to the decoder.
    if (size <= 0) {
        // Empty but not null, as the decoder makes it; most profile fields are empty.
        static const QString empty = QString::fromUtf8("", 0);
        return empty;
    }
    QString text(size, Qt::Uninitialized);
    if (widenAscii(utf8, static_cast<std::size_t>(size), reinterpret_cast<char16_t*>(text.data())))
        return text;
    return QString::fromUtf8(utf8, size);
}

} // namespace zav::text
