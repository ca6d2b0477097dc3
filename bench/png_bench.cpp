// SPDX-License-Identifier: MIT
// The screenshot encoder against libpng storing the same pixels without compression or
// filtering, for a 960 x 680 window, to memory and to a file in /tmp.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/record/png.h"

namespace {

// Times the writing of one fixed RGB image through the toolkit's encoder and through libpng, and
// the two checksums alone over the same raw bytes. window_pixels builds the image once and hands
// the same buffer to each benchmark, while libpng_write serves both the memory and the file case.
// Rates count raw RGB bytes rather than the size of the PNG, so they compare directly. The file
// cases write to one path per benchmark and unlink it after the loop.
constexpr int width = 960;
constexpr int height = 680;

// Something like a drawn window: flat areas, gradients and edges.
const std::vector<std::uint8_t>& window_pixels() {
    static const std::vector<std::uint8_t> rgb = [] {
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 3];
                // The picture is 8 by 8 cells of 120 x 85 pixels, alternating like a chessboard.
                // At x = 130, y = 10 the sum is 1 + 0, odd, so the pixel takes the gradient: red
                // 130 * 255 / 960 = 34, green 3.
                bool panel = (x / 120 + y / 85) % 2 == 0;
                p[0] = panel ? 30 : static_cast<std::uint8_t>(x * 255 / width);
                p[1] = panel ? 34 : static_cast<std::uint8_t>(y * 255 / height);
                // Blue steps by 7 per column and 13 per row, wrapping at 256, so even the panels
                // are flat in red and green only.
                p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
            }
        }
        return pixels;
    }();
    return rgb;
}

// The process id keeps runs at the same time apart, and the name keeps the two file benchmarks
// apart.
std::string bench_path(const char* name) {
    return "/tmp/airplot-bench-" + std::to_string(::getpid()) + "-" + name + ".png";
}

// libpng hands over the file in pieces, so each call appends; the io pointer is the vector given
// to png_set_write_fn.
void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Needed because a null flush function makes libpng fall back to its stdio flush, which would
// treat the vector as a FILE.
void flush_nothing(png_structp) {}

// Returns false on a libpng error. `file` null writes into `memory`.
bool libpng_write(std::FILE* file, std::vector<std::uint8_t>* memory) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error in any later call jumps back here with a nonzero value, so this one branch
    // cleans up for all of them. Keep objects with destructors out of the code below, since the
    // jump would skip them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (file) {
        png_init_io(png, file);
    } else {
        png_set_write_fn(png, memory, write_to_vector, flush_nothing);
    }
    // Level 0 gives stored deflate blocks, and with no filter each row is its 2,880 bytes behind
    // one filter byte.
    png_set_compression_level(png, 0);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<std::uint8_t>& rgb = window_pixels();
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(&rgb[std::size_t(y) * width * 3]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void BM_encode_png(benchmark::State& state) {
    const std::vector<std::uint8_t>& rgb = window_pixels();
    std::string error;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = tilekit::encode_png(width, height, rgb, error);
        if (bytes.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * rgb.size());
}
BENCHMARK(BM_encode_png)->Unit(benchmark::kMicrosecond);

void BM_libpng_to_memory(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        // The rows take 680 * 2,881 = 1,959,080 bytes, which leaves about 40,000 for chunk and
        // block framing before the vector has to grow.
        bytes.reserve(2'000'000);  // about the file's size, as the encoder reserves its own
        if (!libpng_write(nullptr, &bytes)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * window_pixels().size());
}
BENCHMARK(BM_libpng_to_memory)->Unit(benchmark::kMicrosecond);

void BM_write_png(benchmark::State& state) {
    const std::vector<std::uint8_t>& rgb = window_pixels();
    std::string path = bench_path("write_png");
    std::string error;
    for (auto _ : state) {
        if (!tilekit::write_png(path, width, height, rgb, error))
            state.SkipWithError(error.c_str());
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * rgb.size());
}
BENCHMARK(BM_write_png)->Unit(benchmark::kMicrosecond);

void BM_libpng_to_file(benchmark::State& state) {
    std::string path = bench_path("libpng");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // The null check must come first: libpng_write takes a null file as the memory case, and
        // here the vector is null too.
        if (!file || !libpng_write(file, nullptr)) state.SkipWithError("libpng failed");
        // Closing inside the loop counts the flush of stdio's last buffer, and also closes the
        // file after a libpng error.
        if (file) std::fclose(file);
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * window_pixels().size());
}
BENCHMARK(BM_libpng_to_file)->Unit(benchmark::kMicrosecond);

void BM_crc32(benchmark::State& state) {
    const std::vector<std::uint8_t>& rgb = window_pixels();
    for (auto _ : state) benchmark::DoNotOptimize(tilekit::crc32(rgb));
    state.SetBytesProcessed(state.iterations() * rgb.size());
}
BENCHMARK(BM_crc32)->Unit(benchmark::kMicrosecond);

void BM_adler32(benchmark::State& state) {
    const std::vector<std::uint8_t>& rgb = window_pixels();
    for (auto _ : state) benchmark::DoNotOptimize(tilekit::adler32(rgb));
    state.SetBytesProcessed(state.iterations() * rgb.size());
}
BENCHMARK(BM_adler32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
