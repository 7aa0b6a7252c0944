// CRC-32/ISO-HDLC: reflected polynomial 0xEDB88320, initial value and final xor 0xFFFFFFFF. Every RQ-BUS
// frame is checked with it, most of them short: up to 16 bytes every byte goes through the table of its
// distance from the end, all at once (slicing by the length); longer where the processor has
// carry-less multiplication, the bytes before the last whole 16-byte blocks so and the blocks folded;
// elsewhere eight bytes a step (slicing by eight).
// The plain path (qvsRefSetPlain, or the QVS_PLAIN_PATHS build) takes one byte a step through the first
// table.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QVS_CRC_FOLD 1
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kShortMax = 16;
using Table = std::array<uint32_t, 256>;
using Tables = std::array<Table, kShortMax>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // t[k][i]: the CRC of byte i followed by k zero bytes.
    for (uint32_t k = 1; k < kShortMax; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = makeTables();

// The register (no final xor) after `length` more bytes.
uint32_t crcTables(uint32_t crc, const uint8_t* p, uint32_t length) {
    for (; length >= 8; length -= 8, p += 8) {
        // Little-endian words: the bytes in the order the reflected CRC takes them.
        const uint32_t a =
            crc ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        const uint32_t b = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        crc = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
              kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
              kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
    }
    if (length >= 4) { // a frame's tail: four bytes a step, then bytes
        const uint32_t a =
            crc ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        crc = kTables[3][a & 0xFF] ^ kTables[2][(a >> 8) & 0xFF] ^ kTables[1][(a >> 16) & 0xFF] ^
              kTables[0][a >> 24];
        p += 4;
        length -= 4;
    }
    for (; length; --length, ++p)
        crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

// What the initial register and the final xor give a check word of `length` bytes: the register runs
// over as many zero bytes. The bytes' part adds to it, the register being linear in both.
using Leads = std::array<uint32_t, kShortMax + 1>;
constexpr Leads makeLeads() {
    Leads l{};
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t n = 0; n <= kShortMax; ++n) {
        l[n] = c ^ 0xFFFFFFFFu;
        c = kTables[0][c & 0xFF] ^ (c >> 8);
    }
    return l;
}
constexpr Leads kLeads = makeLeads();

// `crc` with the register from zero after up to 16 bytes ending at `end` added, in one pass: each byte
// through the table of the zero bytes behind it.
__attribute__((always_inline)) inline uint32_t sliced(uint32_t crc, const uint8_t* end, uint32_t length) {
    switch (length) {
    case 16:
        crc ^= kTables[15][end[-16]];
        [[fallthrough]];
    case 15:
        crc ^= kTables[14][end[-15]];
        [[fallthrough]];
    case 14:
        crc ^= kTables[13][end[-14]];
        [[fallthrough]];
    case 13:
        crc ^= kTables[12][end[-13]];
        [[fallthrough]];
    case 12:
        crc ^= kTables[11][end[-12]];
        [[fallthrough]];
    case 11:
        crc ^= kTables[10][end[-11]];
        [[fallthrough]];
    case 10:
        crc ^= kTables[9][end[-10]];
        [[fallthrough]];
    case 9:
        crc ^= kTables[8][end[-9]];
        [[fallthrough]];
    case 8:
        crc ^= kTables[7][end[-8]];
        [[fallthrough]];
    case 7:
        crc ^= kTables[6][end[-7]];
        [[fallthrough]];
    case 6:
        crc ^= kTables[5][end[-6]];
        [[fallthrough]];
    case 5:
        crc ^= kTables[4][end[-5]];
        [[fallthrough]];
    case 4:
        crc ^= kTables[3][end[-4]];
        [[fallthrough]];
    case 3:
        crc ^= kTables[2][end[-3]];
        [[fallthrough]];
    case 2:
        crc ^= kTables[1][end[-2]];
        [[fallthrough]];
    case 1:
        crc ^= kTables[0][end[-1]];
        [[fallthrough]];
    case 0:
        break;
    default:
        __builtin_unreachable();
    }
    return crc;
}

// The check word of up to 16 bytes, the initial register and final xor added as their share.
__attribute__((always_inline)) inline uint32_t checkShort(const uint8_t* p, uint32_t length) {
    return sliced(kLeads[length], p + length, length);
}

// The same through the tables.
__attribute__((noinline)) uint32_t checkTables(const uint8_t* p, uint32_t length) {
    return crcTables(0xFFFFFFFFu, p, length) ^ 0xFFFFFFFFu;
}

// The plain path: a byte a step. Out of line, so that the fast path keeps its shape.
__attribute__((noinline, cold)) uint32_t crcBytes(uint32_t crc, const uint8_t* p, uint32_t length) {
    for (; length; --length, ++p)
        crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef QVS_CRC_FOLD
// Folding in the bit-reflected domain. The constants are x^k mod P for the polynomial, bit-reflected and
// shifted by one: the fold over 128 bits (k = 128 + 32 and 128 - 32), the 64-to-32 step (k = 64), and
// the Barrett reduction's P and floor(x^64 / P).
constexpr uint64_t kFold128Low = 0x1751997D0u, kFold128High = 0x0CCAA009Eu;
constexpr uint64_t kFold64 = 0x163CD6124u;
constexpr uint64_t kPoly = 0x1DB710641u, kMu = 0x1F7011641u;

// The register after the 128 bits of x: to 64 bits (appending 32 zero bits), then to 32 by Barrett
// reduction.
__attribute__((target("pclmul,sse2"), always_inline)) inline uint32_t crcReduce(__m128i x) {
    const __m128i fold = _mm_set_epi64x((long long)kFold128High, (long long)kFold128Low);
    const __m128i mask32 = _mm_set_epi32(0, -1, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, fold, 0x10));
    x = _mm_xor_si128(
        _mm_srli_si128(x, 4),
        _mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_cvtsi64_si128((long long)kFold64), 0x00));
    const __m128i barrett = _mm_set_epi64x((long long)kMu, (long long)kPoly);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    x = _mm_xor_si128(x, t);
    return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x, 4));
}

// The register after `length` (a multiple of 16, at least 16) more bytes, folded as 16-byte blocks.
__attribute__((target("pclmul,sse2"))) uint32_t crcFold(uint32_t crc, const uint8_t* p, uint32_t length) {
    const __m128i fold = _mm_set_epi64x((long long)kFold128High, (long long)kFold128Low);
    __m128i x =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128((int)crc));
    for (uint32_t at = 16; at < length; at += 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i low = _mm_clmulepi64_si128(x, fold, 0x00);
        const __m128i high = _mm_clmulepi64_si128(x, fold, 0x11);
        x = _mm_xor_si128(_mm_xor_si128(low, high), next);
    }
    return crcReduce(x);
}

// The check word of more than 16 bytes: the bytes before the last whole blocks through the tables at once,
// the blocks folded from the register they leave. The call's whole work, so that qvsCrc32 hands over
// without a frame of its own.
__attribute__((noinline)) uint32_t checkFolded(const uint8_t* p, uint32_t length) {
    const uint32_t head = length % 16;
    const uint32_t crc = sliced(kLeads[head] ^ 0xFFFFFFFFu, p + head, head);
    return crcFold(crc, p + head, length - head) ^ 0xFFFFFFFFu;
}

// Asked as the library is loaded, without a guard on every call; a call before that (another library's
// initializer) takes the tables, with the same result.
const bool kCanFold =
    (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2"));
#endif

} // namespace

extern "C" QVS_API uint32_t HOST_QVS_CC qvsCrc32(const void* data, uint32_t length) {
    if (!data) length = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (qvs::plain()) return crcBytes(0xFFFFFFFFu, p, length) ^ 0xFFFFFFFFu;
    if (length <= kShortMax) return checkShort(p, length);
#ifdef QVS_CRC_FOLD
    if (kCanFold) return checkFolded(p, length);
#endif
    return checkTables(p, length);
}
