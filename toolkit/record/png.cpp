// SPDX-License-Identifier: MIT
#include "toolkit/record/png.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Turns 8-bit RGB pixels into a PNG whose image data is stored uncompressed, and hands the
// finished bytes to write_output_whole. encode_png works out the exact stream size first, because
// a chunk's length precedes its data. RawRows then feeds filter bytes and pixels to
// append_zlib_stored, which frames them in blocks and adds the Adler-32, and end_chunk computes a
// CRC over what was just appended. The CRC has two implementations with equal results: carry-less
// multiplication for the bulk of long inputs where the processor has it, and lookup tables for the
// rest.
#define AIRPLOT_CRC_CLMUL 1
#endif

#include "toolkit/record/output_file.h"

namespace tilekit {
namespace {

// A stored block's length field has 16 bits.
constexpr std::size_t stored_block_limit = 65535;
// PNG caps every chunk's length at 2^31 - 1 even though the field has 32 bits.
constexpr std::uint64_t chunk_length_limit = 0x7FFFFFFF;
// The largest prime below 2^16.
constexpr std::uint32_t adler_modulus = 65521;

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table k advances a byte through k further zero bytes, so eight bytes fold in one step.
constexpr CrcTables make_crc_tables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Bit-reflected form of the CRC-32 polynomial: the register shifts right and the low bit
        // decides whether to subtract it.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables crc_tables = make_crc_tables();

// Assembled from single bytes, so neither the host's byte order nor the alignment of `p` matters.
std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

#ifdef AIRPLOT_CRC_CLMUL
// Enables these instructions for the marked functions alone; the rest must still run on processors
// without them, so crc_folding_available() has to be asked before crc32_folded is called.
#define AIRPLOT_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

AIRPLOT_CLMUL_TARGET inline __m128i load128(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times x^k (the two halves of `k`), added to `next`.
AIRPLOT_CLMUL_TARGET inline __m128i fold128(__m128i x, __m128i k, __m128i next) {
    // 0x00 multiplies the two low halves, 0x11 the two high halves.
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds 64 bytes at a time with carry-less multiplication, then reduces to 32 bits (Barrett).
// `state` is the complemented running CRC; `n` is at least 64 and a multiple of 16.
AIRPLOT_CLMUL_TARGET std::uint32_t crc32_folded(const std::uint8_t* p, std::size_t n,
                                                std::uint32_t state) {
    // x^(4*128+32), x^(4*128-32); x^(128+32), x^(128-32); x^64; polynomial and its quotient,
    // all bit-reflected.
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // The running CRC enters by XOR into the first four bytes, as it does in the table version.
    __m128i x1 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load128(p + 16);
    __m128i x3 = load128(p + 32);
    __m128i x4 = load128(p + 48);
    p += 64;
    n -= 64;
    // Four lanes each jump 64 bytes per pass. For n = 208, 64 bytes are loaded above, two passes
    // take 128, and the last 16 go to the single-lane loop below.
    while (n >= 64) {
        x1 = fold128(x1, fold4, load128(p));
        x2 = fold128(x2, fold4, load128(p + 16));
        x3 = fold128(x3, fold4, load128(p + 32));
        x4 = fold128(x4, fold4, load128(p + 48));
        p += 64;
        n -= 64;
    }
    // The lanes sit 16 bytes apart, so joining them takes the 128-bit constants, in order from the
    // earliest lane.
    x1 = fold128(x1, fold1, x2);
    x1 = fold128(x1, fold1, x3);
    x1 = fold128(x1, fold1, x4);
    while (n >= 16) {
        x1 = fold128(x1, fold1, load128(p));
        p += 16;
        n -= 16;
    }

    // 128 bits to 64: the low half times the high constant is added to the upper half, then the
    // low 32 bits of that are folded once more.
    __m128i x2r = _mm_clmulepi64_si128(x1, fold1, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00);
    x1 = _mm_xor_si128(x1, x2r);

    // The high half of `barrett` gives the quotient, the low half multiplies it by the polynomial;
    // adding the product cancels all but the remainder, which ends up in the second 32-bit lane.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool crc_folding_available() {
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}
#endif

// PNG's integers and zlib's checksum are big-endian, while the lengths of stored blocks are
// little-endian.
void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void append_le16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// `append_raw(out, count)` appends the next `count` bytes of the raw data.
template <class AppendRaw>
void append_zlib_stored(std::vector<std::uint8_t>& out, std::uint64_t raw_size,
                        AppendRaw&& append_raw) {
    // Deflate with a 32K window; the second byte makes the pair, 0x7801 = 31 * 991, a multiple of
    // 31 as zlib requires.
    out.push_back(0x78);
    out.push_back(0x01);
    std::uint32_t adler = 1;
    std::uint64_t left = raw_size;
    // Runs at least once, so that empty data still gets the final block a valid stream needs.
    do {
        std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, stored_block_limit));
        left -= length;
        // The low bit marks the last block, and the zero type bits mean stored.
        out.push_back(left == 0 ? 0x01 : 0x00);
        append_le16(out, static_cast<std::uint32_t>(length));
        // The length's complement, cut to 16 bits by append_le16: a length of 5 is written 05 00
        // FA FF.
        append_le16(out, ~static_cast<std::uint32_t>(length));
        // An offset, not a pointer, since appending may move the buffer. The checksum reads
        // `length` bytes from here, so append_raw must append exactly that many.
        std::size_t start = out.size();
        append_raw(out, length);
        adler = adler32(std::span(out.data() + start, length), adler);
    } while (left > 0);
    append_be32(out, adler);
}

// Must agree with append_zlib_stored byte for byte, as the IDAT length is written from it
// beforehand. Two header bytes, five per block and four of Adler-32: 65536 raw bytes need two
// blocks, 2 + 65536 + 10 + 4 = 65552.
std::uint64_t stored_stream_size(std::uint64_t raw_size) {
    std::uint64_t blocks =
        std::max<std::uint64_t>(1, (raw_size + stored_block_limit - 1) / stored_block_limit);
    return 2 + raw_size + 5 * blocks + 4;
}

// Walks the image's raw data: each row is a filter byte 0 and then the row's pixels.
class RawRows {
  public:
    RawRows(const std::uint8_t* rgb, std::size_t row_bytes) : rgb_(rgb), row_bytes_(row_bytes) {}

    // The position outlives the call because a block may end inside a row. With rows of 90000
    // bytes, the first block of 65535 takes the filter byte and 65534 pixel bytes, and the next
    // call resumes at column 65534 with 24466 left.
    void append(std::vector<std::uint8_t>& out, std::size_t count) {
        while (count > 0) {
            if (!filter_written_) {
                out.push_back(0);
                filter_written_ = true;
                --count;
                continue;
            }
            std::size_t take = std::min(count, row_bytes_ - column_);
            const std::uint8_t* from = rgb_ + row_ * row_bytes_ + column_;
            out.insert(out.end(), from, from + take);
            column_ += take;
            count -= take;
            if (column_ == row_bytes_) {
                ++row_;
                column_ = 0;
                filter_written_ = false;
            }
        }
    }

  private:
    const std::uint8_t* rgb_;
    std::size_t row_bytes_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    bool filter_written_ = false;
};

// Appends the length and type; the caller appends the data and then calls end_chunk.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, std::uint32_t length, const char* type) {
    append_be32(out, length);
    std::size_t type_start = out.size();
    out.insert(out.end(), type, type + 4);
    return type_start;
}

void end_chunk(std::vector<std::uint8_t>& out, std::size_t type_start) {
    // The CRC covers the type and the data but not the length field.
    append_be32(out, crc32(std::span(out.data() + type_start, out.size() - type_start)));
}

std::string size_text(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
#ifdef AIRPLOT_CRC_CLMUL
    if (data.size() >= 64 && crc_folding_available()) {
        // Rounded down to a multiple of 16: of 100 bytes, 96 are folded and 4 go to the tables.
        std::size_t bulk = data.size() & ~std::size_t{15};
        // crc32_folded works on the complemented register, whereas `crc` is a finished value on
        // both sides of the call.
        crc = ~crc32_folded(data.data(), bulk, ~crc);
        data = data.subspan(bulk);
    }
#endif
    // With no bytes left this returns `crc` unchanged.
    return crc32_by_table(data, crc);
}

std::uint32_t crc32_by_table(std::span<const std::uint8_t> data, std::uint32_t crc) {
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    const CrcTables& t = crc_tables;
    // Undoes the final complement of an earlier call, so a CRC can be continued over several
    // pieces.
    std::uint32_t c = ~crc;
    while (n >= 8) {
        std::uint32_t low = load_le32(p) ^ c;
        std::uint32_t high = load_le32(p + 4);
        // The first byte still has seven behind it and takes table 7; the eighth has none and
        // takes table 0.
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
            t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
    // Lane j of a block sums the bytes at offsets j, j + 32, ...; `weighted` sums each lane's
    // running totals, which is what the second checksum needs. 4096 chunks keep every weighted
    // lane below 2^32 (255 * 4096 * 4097 / 2).
    constexpr std::size_t lanes = 32;
    constexpr std::size_t chunks_per_block = 4096;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    std::uint64_t a = adler & 0xFFFF;
    std::uint64_t b = adler >> 16;
    while (n >= lanes) {
        std::size_t chunks = std::min(n / lanes, chunks_per_block);
        std::uint32_t total[lanes] = {};
        std::uint32_t weighted[lanes] = {};
        for (std::size_t c = 0; c < chunks; ++c, p += lanes) {
            for (std::size_t j = 0; j < lanes; ++j) {
                total[j] += p[j];
                weighted[j] += total[j];
            }
        }
        std::uint64_t sum = 0, weighted_sum = 0, lane_weighted = 0;
        for (std::size_t j = 0; j < lanes; ++j) {
            sum += total[j];
            weighted_sum += weighted[j];
            lane_weighted += j * std::uint64_t{total[j]};
        }
        std::uint64_t length = chunks * lanes;
        // A byte at offset i counts length - i times in the second sum. The lane totals give
        // multiples of 32, from which j is taken off per byte: in a single chunk, offset 3 weighs
        // 32 - 3 = 29. This needs `a` from before the block, so `b` is updated first.
        b = (b + length * a + lanes * weighted_sum - lane_weighted) % adler_modulus;
        a = (a + sum) % adler_modulus;
        n -= length;
    }
    // At most 31 bytes remain, so the modulo can wait until the end.
    while (n-- > 0) {
        a += *p++;
        b += a;
    }
    return static_cast<std::uint32_t>(((b % adler_modulus) << 16) | (a % adler_modulus));
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out;
    out.reserve(stored_stream_size(raw.size()));
    std::size_t next = 0;
    append_zlib_stored(out, raw.size(), [&](std::vector<std::uint8_t>& to, std::size_t count) {
        to.insert(to.end(), raw.data() + next, raw.data() + next + count);
        next += count;
    });
    return out;
}

// An empty result means failure, with `error` set; a successful one holds at least the signature.
std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb,
                                     std::string& error) {
    if (width < 1 || height < 1) {
        error = "invalid image size " + size_text(width, height);
        return {};
    }
    // Widened before multiplying, as 3 * width could overflow an int.
    const std::uint64_t row_bytes = 3 * std::uint64_t(width);
    const std::uint64_t raw_size = std::uint64_t(height) * (1 + row_bytes);
    const std::uint64_t idat_size = stored_stream_size(raw_size);
    // Checked before memory is reserved and before the size is narrowed to the chunk's 32-bit
    // length.
    if (idat_size > chunk_length_limit) {
        error = "image " + size_text(width, height) + " is too large for a PNG data chunk";
        return {};
    }
    // RawRows reads without bounds checks and relies on this exact size.
    if (rgb.size() != row_bytes * std::uint64_t(height)) {
        error = "pixel buffer holds " + std::to_string(rgb.size()) + " bytes, expected " +
                std::to_string(row_bytes * height) + " for " + size_text(width, height);
        return {};
    }

    std::vector<std::uint8_t> out;
    try {
        // The exact final size, so later appends do not reallocate: signature, then 12 bytes
        // around each chunk's data. A 1 x 1 image has 4 raw bytes and an IDAT of 15, giving 8 + 25
        // + 27 + 12 = 72.
        out.reserve(8 + (12 + 13) + (12 + idat_size) + 12);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to encode a " + size_text(width, height) + " image";
        return {};
    }
    static constexpr std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    out.insert(out.end(), std::begin(signature), std::end(signature));

    std::size_t chunk = begin_chunk(out, 13, "IHDR");
    append_be32(out, static_cast<std::uint32_t>(width));
    append_be32(out, static_cast<std::uint32_t>(height));
    // The remaining zeros are the compression method, the filter method and no interlacing.
    for (std::uint8_t field : {8, 2, 0, 0, 0}) out.push_back(field);  // depth, truecolour, ...
    end_chunk(out, chunk);

    chunk = begin_chunk(out, static_cast<std::uint32_t>(idat_size), "IDAT");
    RawRows rows(rgb.data(), static_cast<std::size_t>(row_bytes));
    append_zlib_stored(out, raw_size, [&](std::vector<std::uint8_t>& to, std::size_t count) {
        rows.append(to, count);
    });
    end_chunk(out, chunk);

    chunk = begin_chunk(out, 0, "IEND");
    end_chunk(out, chunk);
    return out;
}

bool write_png(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
               std::string& error) {
    std::string reason;
    const std::vector<std::uint8_t> png = encode_png(width, height, rgb, reason);
    if (png.empty()) {
        error = "cannot write screenshot " + path + ": " + reason;
        return false;
    }
    // Fills `error` with a complete message itself, so no prefix is added here.
    return write_output_whole(path, "screenshot", png, error);
}

}  // namespace tilekit
