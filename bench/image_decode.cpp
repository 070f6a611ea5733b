// Decoding a 1920 x 1080 PNG and JPEG through ui::Image beside the libraries' plain calls
// (libpng's simplified png_image API, TurboJPEG's decompress), each into fresh BGRA memory;
// then how long the decoder takes to refuse the hostile fixtures (bombs, scan bombs).
// Run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true for medians.

#include "Platform/UI/Graphics/Image.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The picture's size, shared by both encoders and by PlainJPEG, which sizes its BGRA output buffer
// as width × height × 4 bytes.
constexpr int width = 1920;
constexpr int height = 1080;

// A backdrop-like picture: smooth gradients with some grain, so neither codec has it too easy.
std::vector<unsigned char> picture()
{
    // Rows are tightly packed at 3 bytes per pixel, 6,220,800 bytes in all, which is the layout
    // both encoders are given with a row stride of 0.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    // A fixed seed makes every run encode the same picture, so file sizes and timings stay
    // comparable between runs.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // This is a linear congruential step, and its multiply and add wrap modulo 2^32
            // because seed is unsigned.
            seed = seed * 1664525u + 1013904223u;
            // Bits 24 to 27 give 0 to 15, so the grain lies between -8 and 7; for example, a top
            // byte of 0x3A gives 10 - 8 = 2.
            const int grain = static_cast<int>((seed >> 24) & 15) - 8;
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // A gradient of up to 254 plus grain can reach 261, and zero minus grain can reach -8,
            // so each channel is pinned to 0..255.
            const auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); };
            // Red ramps left to right, so x = 960 gives 960 * 255 / 1920 = 127 before grain.
            p[0] = clamp(x * 255 / width + grain);
            p[1] = clamp(y * 255 / height + grain);
            // Blue rises by one every 8 steps of x + y and wraps at 256, so the far corner gives
            // (1919 + 1079) / 8 = 374, which wraps to 118.
            p[2] = clamp(((x + y) / 8) % 256 + grain);
        }
    return rgb;
}

const std::string& pngFile()
{
    // A function-local static encodes once, on the first call, and every later benchmark reuses
    // the same bytes.
    static const std::string bytes = [] {
        const auto rgb = picture();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // The first pass passes no buffer, so it only measures the encoded size into `size`.
        png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr);
        std::string out(size, '\0');
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
            std::abort();
        // The second call leaves in `size` the bytes actually written, so the string is trimmed to
        // the real file.
        out.resize(size);
        return out;
    }();
    return bytes;
}

const std::string& jpegFile()
{
    static const std::string bytes = [] {
        const auto rgb = picture();
        tjhandle handle = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Quality is 85 with 4:2:0 chroma, and pitch 0 means rows are width × 3 bytes; because
        // `out` starts null, TurboJPEG allocates it, which is why tjFree follows.
        if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0) != 0)
            std::abort();
        // The bytes are copied out before tjFree releases TurboJPEG's buffer.
        std::string result(reinterpret_cast<char*>(out), size);
        tjFree(out);
        tjDestroy(handle);
        return result;
    }();
    return bytes;
}

// ui::Image decoding the file that `file` returns.
void ImageDecode(benchmark::State& state, const std::string& (*file)())
{
    // The file is fetched before the loop, so the one-time encoding is never timed.
    const std::string& bytes = file();
    for (auto _ : state) {
        auto image = ui::Image::fromData(bytes);
        if (!image)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void PlainPNG(benchmark::State& state)
{
    const std::string& file = pngFile();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
            state.SkipWithError("not read");
        // The format is set between begin and finish, so libpng converts to 4-byte BGRA during the
        // decode.
        image.format = PNG_FORMAT_BGRA;
        // The buffer is uninitialised, so no time goes into zeroing, and it is allocated fresh on
        // each iteration, as in ImageDecode; PNG_IMAGE_SIZE comes from the header's width and
        // height.
        auto pixels = std::make_unique_for_overwrite<unsigned char[]>(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr))
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels);
    }
}

void PlainJPEG(benchmark::State& state)
{
    const std::string& file = jpegFile();
    // One decompressor handle serves every iteration and is created outside the timed loop, so
    // only the buffer is new on each pass.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        auto pixels = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(width) * height * 4);
        // A pitch of 0 lets TurboJPEG use width × 4 bytes per row.
        if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(file.data()), file.size(), pixels.get(), width,
                          0, height, TJPF_BGRA, 0) != 0)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels);
    }
    tjDestroy(handle);
}

BENCHMARK_CAPTURE(ImageDecode, ImagePNG, pngFile)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPNG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImageDecode, ImageJPEG, jpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainJPEG)->Unit(benchmark::kMillisecond);

// Refusals of the hostile fixtures (tests/fixtures/make_hostile_images.py).
void Refuse(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        auto image = ui::Image::fromData(bytes);
        // A hostile fixture is expected to be refused, so a successful decode is what gets
        // reported as the error.
        if (image)
            state.SkipWithError("decoded");
        benchmark::DoNotOptimize(image);
    }
}

// This namespace-scope initialiser runs before main, so the refusal benchmarks are registered
// before BENCHMARK_MAIN runs them.
const bool registered = [] {
    const char* fixtures = std::getenv("VELMORA_FIXTURES");
    const std::string dir = std::string(fixtures ? fixtures : VELMORA_BINARY_DIR "/fixtures") + "/hostile/";
    for (const char* name : {"wrap16.png", "bomb16384.png", "bomb23170.png", "bomb30000.png", "bomb16384.jpg",
                             "bomb23170.jpg", "bomb30000.jpg", "scans64.jpg", "scans64_4000.jpg"}) {
        std::ifstream in(dir + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing or empty fixture is skipped, which yields fewer benchmarks rather than an
        // error.
        if (bytes.empty())
            continue;
        benchmark::RegisterBenchmark((std::string("Refuse/") + name).c_str(), Refuse, std::move(bytes))
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
