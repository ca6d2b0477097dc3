// SPDX-License-Identifier: MIT
#include "toolkit/record/png.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace ts = testing_support;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Tests a PNG encoder that stores pixels uncompressed, along with its checksums, its zlib layer
// and the writing of its files. Slow checksum functions written straight from the definitions
// serve as the reference, and parse_chunks and parse_stored_stream take the output apart again,
// checking lengths and sums as they go. Libpng then decodes written files as an independent judge.
// The file tests cover the target path: missing folders, refused places, links, permissions,
// failed writes and streams. Random pixels come from fixed seeds, so a failure can be repeated.
std::uint32_t reference_crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    // The inversion here undoes the one at the return, so passing an earlier result as `crc`
    // continues that sum; 0 starts a new one.
    std::uint32_t c = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // One step of the bit-reversed CRC-32 polynomial division, lowest bit first.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

std::uint32_t reference_adler32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Reducing after each byte keeps both sums below 65521, so they cannot overflow. For the
        // single byte "a" (97) both end at 98, or 0x62, which gives 0x00620062 as in the table of
        // known values.
        a = (a + p[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes bytes(n);
    // Keeps the low eight bits of each draw. The standard fixes the output of mt19937, so a seed
    // gives the same bytes with any library.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
    return bytes;
}

// Reads four bytes, highest first; the caller makes sure that at + 3 is inside the buffer. The
// bytes are widened before the shift because a plain int would overflow for a first byte of 0x80
// or more.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// One PNG chunk without its length and CRC, which parse_chunks has checked by then.
struct Chunk {
    std::string type;
    Bytes data;
};

// Splits a PNG into its chunks, checking the signature, each length and each CRC.
std::vector<Chunk> parse_chunks(const Bytes& png) {
    static const Bytes signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> chunks;
    EXPECT_TRUE(png.size() >= 8 && Bytes(png.begin(), png.begin() + 8) == signature);
    std::size_t at = 8;
    // Twelve bytes frame each chunk, four each for length, type and CRC, so fewer than that cannot
    // hold another one.
    while (at + 12 <= png.size()) {
        std::uint32_t length = be32(png, at);
        // A length that runs past the end stops the walk before any copying; the position check
        // after the loop then reports the bytes left over.
        if (at + 12 + length > png.size()) break;
        Chunk chunk;
        chunk.type.assign(png.begin() + at + 4, png.begin() + at + 8);
        chunk.data.assign(png.begin() + at + 8, png.begin() + at + 8 + length);
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the size 4 + length.
        EXPECT_EQ(be32(png, at + 8 + length), reference_crc32(&png[at + 4], 4 + length))
            << chunk.type;
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes left after the last whole chunk";
    return chunks;
}

// The bytes of all stored blocks joined together, and the length of each block in stream order.
struct StoredStream {
    Bytes raw;
    std::vector<std::size_t> block_sizes;
};

// Reads a zlib stream of stored blocks, checking the header, every block header (final flag on
// the last block only, NLEN the complement of LEN) and the Adler-32 at the end.
StoredStream parse_stored_stream(const Bytes& z) {
    StoredStream stream;
    EXPECT_GE(z.size(), 2u + 5u + 4u);
    // EXPECT_GE only records the failure, so this return is what keeps the reads below inside the
    // buffer. Eleven is the smallest stream: two header bytes, one five-byte block header and the
    // four-byte Adler-32.
    if (z.size() < 11) return stream;
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    std::size_t at = 2;
    bool last = false;
    while (!last && at + 5 <= z.size()) {
        EXPECT_TRUE(z[at] == 0x00 || z[at] == 0x01) << "block header " << int(z[at]);
        last = z[at] == 0x01;
        // Block lengths are stored low byte first, unlike the big-endian numbers elsewhere in a
        // PNG. A length of 4 reads 04 00, and its complement FB FF.
        std::uint32_t length = z[at + 1] | (z[at + 2] << 8);
        std::uint32_t complement = z[at + 3] | (z[at + 4] << 8);
        EXPECT_EQ(complement, ~length & 0xFFFF);
        at += 5;
        if (at + length > z.size()) break;
        stream.raw.insert(stream.raw.end(), z.begin() + at, z.begin() + at + length);
        stream.block_sizes.push_back(length);
        at += length;
    }
    EXPECT_TRUE(last) << "no final block";
    // Exactly the Adler-32 must follow the last block; otherwise the sum is not read at all.
    EXPECT_EQ(at + 4, z.size());
    if (at + 4 == z.size()) {
        EXPECT_EQ(be32(z, at), reference_adler32(stream.raw.data(), stream.raw.size()));
    }
    return stream;
}

// A 6 x 5 "F", red on blue: a flip, a transposition or a red/blue swap changes it.
const char* const letter_f[] = {
    "RRRRRB", "RBBBBB", "RRRRBB", "RBBBBB", "RBBBBB",
};

// Expands the letter into 6 * 5 * 3 = 90 bytes of RGB, row by row from the top.
Bytes letter_f_pixels() {
    Bytes rgb;
    for (const char* row : letter_f) {
        for (const char* c = row; *c; ++c) {
            bool red = *c == 'R';
            rgb.insert(rgb.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255)});
        }
    }
    return rgb;
}

// Changes the working directory for the lifetime of the object.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }

  private:
    // The directory to return to, taken before the change.
    fs::path previous_;
};

// Names below root, with a slash after folders; used to show that nothing extra was left behind.
std::set<std::string> tree(const std::string& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        entries.insert(entry.is_directory() ? name + "/" : name);
    }
    return entries;
}

}  // namespace

TEST(PngEncoding, OnePixelFileByteForByte) {
    // The pixel row is 00 FF 00 00, a filter byte and one red pixel. With 2 bytes of zlib header,
    // 5 of block header and 4 of checksum that makes the 15 bytes of IDAT. Its Adler-32 comes out
    // as 03 01 01 00: the first sum ends at 256, the second at 1 + 256 + 256 + 256 = 769.
    const Bytes expected = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                          // signature
        0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01,  // IHDR
        0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
        0xDE, 0x00, 0x00, 0x00, 0x0F, 0x49, 0x44, 0x41, 0x54,  // IDAT, 15 bytes
        0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x03,
        0x01, 0x01, 0x00, 0x8D, 0x1D, 0xE5, 0x82,                                // IDAT CRC
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,  // IEND
    };
    std::string error;
    EXPECT_EQ(tilekit::encode_png(1, 1, Bytes{255, 0, 0}, error), expected) << error;

    ts::TempDir dir;
    ASSERT_TRUE(tilekit::write_png(dir.file("red.png"), 1, 1, Bytes{255, 0, 0}, error)) << error;
    std::string file = ts::read_file(dir.file("red.png"));
    EXPECT_EQ(Bytes(file.begin(), file.end()), expected);
}

TEST(PngChecksums, KnownValues) {
    struct Case {
        std::string text;
        std::uint32_t crc;
        std::uint32_t adler;
    };
    const Case cases[] = {
        {"", 0x00000000, 0x00000001},
        {"a", 0xE8B7BE43, 0x00620062},
        {"123456789", 0xCBF43926, 0x091E01DE},
        {"Wikipedia", 0xADAAC02E, 0x11E60398},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339, 0x5BDC0FDA},
    };
    for (const Case& c : cases) {
        Bytes bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(tilekit::crc32(bytes), c.crc) << c.text;
        // The table version must agree with crc32 everywhere, since either may compute a sum.
        EXPECT_EQ(tilekit::crc32_by_table(bytes), c.crc) << c.text;
        EXPECT_EQ(tilekit::adler32(bytes), c.adler) << c.text;
    }
}

// The fast paths work on 8, 16, 32 and 64 byte steps and large blocks; every length around
// those steps, at every alignment, must agree with the bit-by-bit definitions.
TEST(PngChecksums, AgreeWithBitwiseDefinitionAtAnyLengthAndAlignment) {
    // Large enough for the greatest offset and length together, 15 + 262200.
    const Bytes data = random_bytes(300000, 7);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    // 5552 is the longest run of bytes for which 32-bit Adler sums cannot overflow before they are
    // reduced, so 5552 and 5553 stand on either side of that limit. Others sit at or next to
    // powers of two.
    for (std::size_t n : {1000, 4095, 5552, 5553, 65535, 65536, 131071, 131072, 131105, 262200}) {
        lengths.push_back(n);
    }
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n : lengths) {
            const std::uint8_t* p = data.data() + offset;
            std::span<const std::uint8_t> piece(p, n);
            std::uint32_t crc = reference_crc32(p, n);
            ASSERT_EQ(tilekit::crc32(piece), crc) << "offset " << offset << " length " << n;
            ASSERT_EQ(tilekit::crc32_by_table(piece), crc)
                << "offset " << offset << " length " << n;
            ASSERT_EQ(tilekit::adler32(piece), reference_adler32(p, n))
                << "offset " << offset << " length " << n;
        }
    }
}

TEST(PngChecksums, ContinueOverPiecesAndSurviveAllOnes) {
    const Bytes data = random_bytes(200000, 11);
    // A split at 0 makes the head empty, and its sums, 0 for the CRC and 1 for Adler-32, must be
    // the same as the starting values.
    for (std::size_t split : {0, 1, 63, 64, 100, 65535, 131072, 150001}) {
        std::span<const std::uint8_t> all(data), head = all.first(split), tail = all.subspan(split);
        EXPECT_EQ(tilekit::crc32(tail, tilekit::crc32(head)), tilekit::crc32(all)) << split;
        EXPECT_EQ(tilekit::adler32(tail, tilekit::adler32(head)), tilekit::adler32(all)) << split;
    }
    // 0xFF everywhere drives every running sum to its largest value.
    const Bytes ones(1 << 20, 0xFF);
    EXPECT_EQ(tilekit::adler32(ones), reference_adler32(ones.data(), ones.size()));
    EXPECT_EQ(tilekit::crc32(ones), reference_crc32(ones.data(), ones.size()));
}

TEST(PngZlibLayer, StoredBlockBoundaries) {
    struct Case {
        std::size_t raw_size;
        std::vector<std::size_t> blocks;
    };
    // A stored block holds at most 65535 bytes, as its length field has 16 bits. An exact multiple
    // must not add an empty block: 131070 gives two full blocks and nothing after them.
    const Case cases[] = {
        {0, {0}},  // still a complete stream: one empty final block
        {1, {1}},
        {65534, {65534}},
        {65535, {65535}},
        {65536, {65535, 1}},
        {131070, {65535, 65535}},
        {131071, {65535, 65535, 1}},
    };
    for (const Case& c : cases) {
        const Bytes raw = random_bytes(c.raw_size, static_cast<unsigned>(c.raw_size));
        const Bytes z = tilekit::zlib_stored(raw);
        // Two header bytes, five for each block and four for the checksum: 65536 raw bytes take 2
        // + 65536 + 10 + 4 = 65552.
        EXPECT_EQ(z.size(), 2 + c.raw_size + 5 * c.blocks.size() + 4) << c.raw_size;
        StoredStream stream = parse_stored_stream(z);
        EXPECT_EQ(stream.block_sizes, c.blocks) << c.raw_size;
        // Compared inside EXPECT_TRUE so that a failure does not print both buffers.
        EXPECT_TRUE(stream.raw == raw) << c.raw_size;
    }
}

TEST(PngEncoding, FileLayoutForImageSizes) {
    struct Case {
        int width, height;
        std::size_t raw_size, blocks, last_block;
    };
    // The raw size is height * (1 + 3 * width). A 28 x 771 image gives 771 * 85 = 65535, exactly
    // one block, and 85 x 256 gives 65536, one byte into a second. For 960 x 680 it is 680 * 2881
    // = 1959080: 29 full blocks and 58565 bytes.
    const Case cases[] = {
        {1, 1, 4, 1, 4},
        {28, 771, 65535, 1, 65535},
        {85, 256, 65536, 2, 1},
        {960, 680, 1959080, 30, 58565},
        {1, 3000, 12000, 1, 12000},
        {3000, 1, 9001, 1, 9001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Bytes rgb =
            random_bytes(std::size_t(c.width) * c.height * 3, c.width * 31 + c.height);
        std::string error;
        const Bytes png = tilekit::encode_png(c.width, c.height, rgb, error);
        ASSERT_FALSE(png.empty()) << error;
        // The fixed 63 bytes are the signature (8), the whole IHDR chunk (25), the frame of IDAT
        // (12), the zlib header and checksum (6) and IEND (12).
        EXPECT_EQ(png.size(), c.raw_size + 5 * c.blocks + 63);

        std::vector<Chunk> chunks = parse_chunks(png);
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        // Eight bits per sample, colour type 2 for RGB, then compression, filter and interlace
        // methods all 0.
        const Bytes ihdr_tail = {8, 2, 0, 0, 0};
        ASSERT_EQ(chunks[0].data.size(), 13u);
        EXPECT_EQ(be32(chunks[0].data, 0), std::uint32_t(c.width));
        EXPECT_EQ(be32(chunks[0].data, 4), std::uint32_t(c.height));
        EXPECT_EQ(Bytes(chunks[0].data.begin() + 8, chunks[0].data.end()), ihdr_tail);
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");
        EXPECT_TRUE(chunks[2].data.empty());

        StoredStream stream = parse_stored_stream(chunks[1].data);
        // These are ASSERTs because the loops below index the raw bytes and the block list by the
        // expected sizes.
        ASSERT_EQ(stream.raw.size(), c.raw_size);
        ASSERT_EQ(stream.block_sizes.size(), c.blocks);
        EXPECT_EQ(stream.block_sizes.back(), c.last_block);
        for (std::size_t i = 0; i + 1 < c.blocks; ++i) EXPECT_EQ(stream.block_sizes[i], 65535u);

        // Each row: filter byte 0, then the row's pixels unchanged.
        const std::size_t row_bytes = std::size_t(c.width) * 3;
        for (int y = 0; y < c.height; ++y) {
            // Each row in the stream is one byte longer than in the pixel buffer, so the two
            // offsets drift apart by one byte per row.
            const std::size_t at = y * (1 + row_bytes);
            ASSERT_EQ(stream.raw[at], 0) << "row " << y;
            ASSERT_TRUE(std::equal(rgb.begin() + y * row_bytes, rgb.begin() + (y + 1) * row_bytes,
                                   stream.raw.begin() + at + 1))
                << "row " << y;
        }
    }
}

TEST(PngEncoding, LibpngReadsThePixelsBack) {
    struct Case {
        int width, height;
        Bytes rgb;
    };
    // A 301-pixel row takes 904 bytes with its filter byte, and 65535 is no multiple of that: the
    // first block ends 447 bytes into the 73rd row.
    const Case cases[] = {
        {6, 5, letter_f_pixels()},
        {301, 227, random_bytes(301 * 227 * 3, 3)},  // rows straddle block boundaries
        {960, 680, random_bytes(960 * 680 * 3, 4)},
    };
    ts::TempDir dir;
    const std::string path = dir.file("shot.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::string error;
        // The same path each time: a smaller image must replace a larger one completely.
        ASSERT_TRUE(tilekit::write_png(path, c.width, c.height, c.rgb, error)) << error;
        ts::DecodedPng decoded = ts::decode_png_file(path);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_TRUE(decoded.rgb == c.rgb);
    }
    std::string error;
    // Goes over the 960 x 680 picture just written, so the size check at the end would show any
    // bytes left from it.
    ASSERT_TRUE(tilekit::write_png(path, 6, 5, letter_f_pixels(), error)) << error;
    ts::DecodedPng f = ts::decode_png_file(path);
    ASSERT_TRUE(f.ok) << f.error;
    // Arguments are column, then row. (3, 2) is the end of the letter's middle bar and red;
    // transposed it would land on blue.
    EXPECT_EQ(f.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(f.pixel(5, 0), 0x0000FFu);
    EXPECT_EQ(f.pixel(3, 2), 0xFF0000u);
    EXPECT_EQ(f.pixel(5, 4), 0x0000FFu);
    EXPECT_EQ(std::uintmax_t(fs::file_size(path)), 6u * 5 * 3 + 5 + 5 + 63);
}

TEST(PngEncoding, RefusesSizesItCannotEncode) {
    struct Case {
        int width, height;
        std::size_t buffer_bytes;
        std::string error;
    };
    // The limit counts the whole data chunk, not just the pixels. For 26754 x 26754 the rows take
    // 2147356302 bytes, still below 2^31 - 1, but 32767 block headers and 6 more bytes bring it to
    // 2147520143. The oversized rows pass an empty buffer, so the size has to be judged before the
    // buffer length. A buffer must match exactly: one byte too many is refused like one too few.
    const Case cases[] = {
        {0, 1, 0, "invalid image size 0 x 1"},
        {1, 0, 0, "invalid image size 1 x 0"},
        {-4, 3, 0, "invalid image size -4 x 3"},
        {INT_MAX, 1, 0, "image 2147483647 x 1 is too large for a PNG data chunk"},
        {1, INT_MAX, 0, "image 1 x 2147483647 is too large for a PNG data chunk"},
        {INT_MAX, INT_MAX, 0, "image 2147483647 x 2147483647 is too large for a PNG data chunk"},
        // The smallest square refused: 26753 x 26753 still fits in 2^31 - 1 bytes.
        {26754, 26754, 0, "image 26754 x 26754 is too large for a PNG data chunk"},
        {2, 2, 11, "pixel buffer holds 11 bytes, expected 12 for 2 x 2"},
        {2, 2, 13, "pixel buffer holds 13 bytes, expected 12 for 2 x 2"},
    };
    for (const Case& c : cases) {
        const Bytes rgb(c.buffer_bytes, 0x40);
        std::string error;
        EXPECT_TRUE(tilekit::encode_png(c.width, c.height, rgb, error).empty()) << c.error;
        EXPECT_EQ(error, c.error);

        ts::TempDir dir;
        const std::string path = dir.file("new/shot.png");
        // Cleared so that the text checked below can only come from write_png.
        error.clear();
        EXPECT_FALSE(tilekit::write_png(path, c.width, c.height, rgb, error));
        // The file writer puts the path in front and passes on the encoder's reason unchanged.
        EXPECT_EQ(error, "cannot write screenshot " + path + ": " + c.error);
        EXPECT_FALSE(fs::exists(dir.file("new"))) << "nothing is created for an invalid image";
    }
}

TEST(PngFiles, WritesIntoMissingDirectories) {
    ts::TempDir dir;
    // Two levels are missing here, so both must be made before the file.
    const std::string path = dir.file("missing/dir/shot.png");
    std::string error;
    ASSERT_TRUE(tilekit::write_png(path, 6, 5, letter_f_pixels(), error)) << error;
    EXPECT_TRUE(fs::is_directory(dir.file("missing/dir")));
    ts::DecodedPng decoded = ts::decode_png_file(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.rgb == letter_f_pixels());
}

TEST(PngFiles, ReportsPlacesThatCannotBeWrittenWithTheReason) {
    ts::TempDir dir;
    ts::write_file(dir.file("plain"), "not a directory\n");
    fs::create_directory(dir.file("folder"));
    // The reasons come from different steps: a parent that is no folder, a target that is one, a
    // folder that cannot be made, and /dev/full, which opens normally and fails only when written
    // to.
    struct Case {
        std::string path, reason;
    } cases[] = {
        {dir.file("plain/shot.png"), "Not a directory"},  // parent is a regular file
        {dir.file("plain/deeper/shot.png"), "Not a directory"},
        {dir.file("folder"), "Is a directory"},
        {"/proc/airplot-no-such-dir/shot.png",
         "cannot create directory /proc/airplot-no-such-dir: No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(tilekit::write_png(c.path, 6, 5, letter_f_pixels(), error)) << c.path;
        EXPECT_EQ(error, "cannot write screenshot " + c.path + ": " + c.reason);
    }
    // The failed attempts must leave the file in the way and the folder as they were.
    EXPECT_EQ(ts::read_file(dir.file("plain")), "not a directory\n");
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

TEST(PngFiles, ReportsAReadOnlyDirectory) {
    ts::TempDir dir;
    std::string read_only = dir.file("read-only");
    fs::create_directory(read_only);
    ::chmod(read_only.c_str(), 0555);
    // Tries it for real, as mode bits do not tell what root may do. O_EXCL makes sure the probe is
    // a new file, so the unlink cannot remove someone else's.
    auto can_create_in = [](const std::string& directory) {
        std::string probe = directory + "/airplot-probe";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    };
    // Root ignores permission bits; sysfs refuses new files even to root.
    if (can_create_in(read_only)) read_only = "/sys";
    if (can_create_in(read_only)) GTEST_SKIP() << "no directory here refuses new files";
    const std::string path = read_only + "/shot.png";
    std::string error;
    EXPECT_FALSE(tilekit::write_png(path, 6, 5, letter_f_pixels(), error));
    // Cuts off "cannot write screenshot " (24 characters), the path and ": " (2). The min keeps
    // substr from throwing if the error is shorter than that.
    const std::string reason = error.substr(std::min(error.size(), path.size() + 26));
    EXPECT_EQ(error, "cannot write screenshot " + path + ": " + reason);
    // Either text will do, since the refusing folder may be the read-only one or /sys.
    EXPECT_TRUE(reason == std::strerror(EACCES) || reason == std::strerror(EPERM)) << reason;
}

// Sets the umask for the lifetime of the object.
class ScopedUmask {
  public:
    // umask returns the mask it replaces, so this one call both sets the new mask and saves the
    // old one.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

  private:
    mode_t previous_;
};

// Looks at the entry itself and not through a link, so a link left in place would show its own
// mode.
mode_t permissions_of(const std::string& path) {
    struct stat s {};
    ::lstat(path.c_str(), &s);
    return s.st_mode & 07777;
}

// What was at the target before: a file with other permissions, a link to someone's file, a
// link to nowhere. Each is replaced by a new file of the usual permissions, and nothing else
// in the directory changes: no temporary file stays, and the linked file keeps its content.
TEST(PngFiles, TargetIsReplacedWholeAndALinkIsNotFollowed) {
    struct Case {
        const char* what;
        bool link;
        mode_t umask;
    } cases[] = {
        {"a file", false, 022},
        {"a link to a file", true, 022},
        {"a file, other umask", false, 077},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::TempDir dir;
        const std::string path = dir.file("shot.png");
        const std::string victim = dir.file("victim");
        ts::write_file(victim, "keep");
        // In the link case the victim is what a write through the link would damage; otherwise the
        // old file is read-only, which does not prevent replacing it because that needs rights on
        // the folder.
        if (c.link) {
            ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        } else {
            ts::write_file(path, "old");
            ::chmod(path.c_str(), 0400);
        }
        // Set after the fixtures are written, so the mask applies to the picture and not to them.
        ScopedUmask mask(c.umask);
        std::string error;
        ASSERT_TRUE(tilekit::write_png(path, 6, 5, letter_f_pixels(), error)) << error;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        // The mode of a newly created file, 0644 under umask 022 and 0600 under 077; the old
        // file's 0400 must not carry over.
        EXPECT_EQ(permissions_of(path), 0666 & ~c.umask);
        const ts::DecodedPng decoded = ts::decode_png_file(path);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_TRUE(decoded.rgb == letter_f_pixels());
        EXPECT_EQ(ts::read_file(victim), "keep");
        EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"shot.png", "victim"}));
    }
    ts::TempDir dir;
    const std::string dangling = dir.file("dangling.png");
    // The link's target lies in a folder that does not exist. Replacing the link must not create
    // that folder, which the listing below confirms.
    ASSERT_EQ(::symlink(dir.file("nowhere/x").c_str(), dangling.c_str()), 0);
    std::string error;
    ASSERT_TRUE(tilekit::write_png(dangling, 6, 5, letter_f_pixels(), error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dangling)));
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"dangling.png"}));
}

// A file size limit makes the write itself fail, as a full disk would.
TEST(PngFiles, FailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
    ts::TempDir dir;
    const std::string path = dir.file("shot.png");
    ts::write_file(path, "old picture");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit goes down, so the process may raise it again without special rights.
    // With SIGXFSZ ignored, a write over the limit fails with EFBIG and does not end the process.
    rlimit lowered = saved;
    lowered.rlim_cur = 64;  // a 6 x 5 picture takes 165 bytes
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    std::string error;
    // The result is kept and the limit restored before any check, because a failure report written
    // to a file would run into the same limit.
    const bool written = tilekit::write_png(path, 6, 5, letter_f_pixels(), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write screenshot " + path + ": File too large");
    // The old content survives only if the new picture is written elsewhere first and takes the
    // name after it is complete.
    EXPECT_EQ(ts::read_file(path), "old picture");
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"shot.png"}));
}

// Streams are written into and never replaced: /dev/null stays the device, and a link to it
// (the way /dev/stdout is one) stays a link. A block device is no screenshot.
TEST(PngFiles, StreamsAreWrittenThroughAndOtherNodesRefused) {
    ts::TempDir dir;
    const std::string link = dir.file("null-link.png");
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    for (const std::string& path : {std::string("/dev/null"), link}) {
        std::string error;
        EXPECT_TRUE(tilekit::write_png(path, 6, 5, letter_f_pixels(), error)) << path << error;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(link));

    ::signal(SIGPIPE, SIG_IGN);
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(tilekit::write_png(fifo, 6, 5, letter_f_pixels(), error)) << "no reader";
    EXPECT_EQ(error, "cannot write screenshot " + fifo + ": No such device or address");
    // Opened without blocking, since no writer is there yet. The small picture fits in the pipe's
    // buffer, so one thread can write it and read it afterwards.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(tilekit::write_png(fifo, 6, 5, letter_f_pixels(), error)) << error;
    Bytes received(4096);
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    // A failed read counts as nothing received and then shows up as a mismatch below.
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(received, tilekit::encode_png(6, 5, letter_f_pixels(), error));
    // The fifo must still be a fifo, not a regular file put in its place.
    EXPECT_TRUE(fs::is_fifo(fifo));

    const std::string block = dir.file("block.png");
    // Creating the node usually needs root; the stream checks above have already run when this
    // part is skipped.
    if (::mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 200)) != 0)
        GTEST_SKIP() << "cannot make a block device node here";
    EXPECT_FALSE(tilekit::write_png(block, 6, 5, letter_f_pixels(), error));
    EXPECT_EQ(error, "cannot write screenshot " + block + ": a block device, not a screenshot");
    EXPECT_TRUE(fs::is_block_file(block));
}
