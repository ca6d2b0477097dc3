// SPDX-License-Identifier: MIT
// The PNG encoder on random small images: the first two bytes give the size (1 to 256 pixels
// wide, 1 to 128 high, enough for more than one stored block), the rest the pixels (repeated
// as far as needed). The file must be a PNG whose
// chunk CRCs and Adler-32 agree with plain reference implementations, and which libpng decodes to
// the very same pixels. The checksums are also checked on the raw input at every split.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "toolkit/record/png.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The plain one-table CRC, built here from the polynomial: the program's own tables and its
// folding are what is checked.
std::uint32_t reference_crc32(std::span<const std::uint8_t> data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t bytewise_adler32(std::span<const std::uint8_t> data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void require(bool condition) {
    if (!condition) std::abort();
}

void check_checksums(std::span<const std::uint8_t> data) {
    const std::uint32_t crc = reference_crc32(data);
    const std::uint32_t adler = bytewise_adler32(data);
    require(tilekit::crc32(data) == crc);
    require(tilekit::crc32_by_table(data) == crc);
    require(tilekit::adler32(data) == adler);
    // Continued over two pieces, split where the first byte says.
    const std::size_t split = data.empty() ? 0 : data[0] % (data.size() + 1);
    require(tilekit::crc32(data.subspan(split), tilekit::crc32(data.first(split))) == crc);
    require(tilekit::adler32(data.subspan(split), tilekit::adler32(data.first(split))) == adler);
}

// The chunks of `png` in order, each CRC checked; the IDAT data are returned.
Bytes check_chunks(const Bytes& png) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    require(png.size() >= 8 && std::equal(signature, signature + 8, png.begin()));
    const char* const order[] = {"IHDR", "IDAT", "IEND"};
    Bytes idat;
    std::size_t at = 8;
    for (const char* type : order) {
        require(at + 12 <= png.size());
        const std::uint32_t length = be32(png, at);
        require(at + 12 + length <= png.size());
        require(std::string(png.begin() + at + 4, png.begin() + at + 8) == type);
        const std::span<const std::uint8_t> typed(png.data() + at + 4, 4 + length);
        require(be32(png, at + 8 + length) == reference_crc32(typed));
        if (std::string(type) == "IDAT") idat.assign(typed.begin() + 4, typed.end());
        at += 12 + length;
    }
    require(at == png.size());
    return idat;
}

// Walks the stored deflate blocks of the zlib stream, checking their frames and Adler-32.
void check_zlib(const Bytes& zlib, std::size_t raw_size) {
    require(zlib.size() >= 2 + 5 + 4 && zlib[0] == 0x78 && zlib[1] == 0x01);
    Bytes raw;
    std::size_t at = 2;
    for (bool last = false; !last;) {
        require(at + 5 <= zlib.size());
        last = zlib[at] == 0x01;
        require(zlib[at] == 0x00 || last);
        const unsigned length = zlib[at + 1] | zlib[at + 2] << 8;
        const unsigned complement = zlib[at + 3] | zlib[at + 4] << 8;
        require((length ^ complement) == 0xFFFF);
        require(last || length == 65535);
        require(at + 5 + length <= zlib.size());
        raw.insert(raw.end(), zlib.begin() + at + 5, zlib.begin() + at + 5 + length);
        at += 5 + length;
    }
    require(at + 4 == zlib.size());
    require(raw.size() == raw_size);
    require(be32(zlib, at) == bytewise_adler32(raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_checksums(std::span(data, size));
    if (size < 2) return 0;
    const int width = data[0] + 1;
    const int height = data[1] % 128 + 1;
    Bytes rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = size > 2 ? data[2 + i % (size - 2)] : 0;

    std::string error;
    const Bytes png = tilekit::encode_png(width, height, rgb, error);
    require(!png.empty() && error.empty());
    check_zlib(check_chunks(png), static_cast<std::size_t>(height) * (1 + 3 * width));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    require(png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0);
    image.format = PNG_FORMAT_RGB;
    require(image.width == static_cast<png_uint_32>(width) &&
            image.height == static_cast<png_uint_32>(height));
    Bytes decoded(PNG_IMAGE_SIZE(image));
    require(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr) != 0);
    require(decoded == rgb);
    return 0;
}
