// Decode cost of the play library against a bare single-threaded libavcodec decode.
//
// Test streams are encoded with libx264 at start (a moving textured picture, so that every
// frame costs real work), wrapped in the block format and fed to N ports of the play library
// at once (live mode, as the live view does). The CPU time of the whole process from the first
// byte fed to the last picture delivered, divided by the pictures delivered, is compared with
// the CPU time per frame of decoding the same payloads with one libavcodec context,
// thread_count 1 (the work of `ffmpeg -threads 1`). Each figure is the best of a few runs.
// The feeder keeps each port's buffer only a little ahead of its decoder, as a live source
// would, so the live path's skipping of stale pictures never starts.
//
//   decode_bench [--frames N] [--runs R] [--streams 1,8,64] [--size 352x288] [--limit 1.15]
//
// Exit code 1 when a ratio is above the limit.
#include "PlayLibLoader.h"
#include "TestStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Bare decode of every frame payload, `copies` times over: CPU seconds per frame.
double BareDecode(const std::vector<teststream::EncodedFrame> &frames, int copies)
{
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    long decoded = 0;
    const double start = CpuSeconds();
    for (int c = 0; c < copies; ++c) {
        AVCodecContext *ctx = avcodec_alloc_context3(dec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, dec, nullptr);
        for (const auto &f : frames) {
            av_new_packet(pkt, int(f.data.size()));
            std::memcpy(pkt->data, f.data.data(), f.data.size());
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++decoded;
                av_frame_unref(frame);
            }
        }
        avcodec_send_packet(ctx, nullptr);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++decoded;
            av_frame_unref(frame);
        }
        avcodec_free_context(&ctx);
    }
    const double cpu = CpuSeconds() - start;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return decoded ? cpu / double(decoded) : 0.0;
}

std::atomic<long> g_pictures{0};

void Display(int, const char *, int, int, int, int, int, void *)
{
    g_pictures.fetch_add(1);
}

// The play library on `streams` ports at once: CPU seconds per delivered picture.
double LibraryDecode(const std::vector<std::vector<uint8_t>> &blocks, int streams, long *delivered)
{
    auto &lib = testplay::Lib();
    g_pictures = 0;
    for (int p = 0; p < streams; ++p) {
        lib.OpenStreamEx(p, PLAYAPI_LIVE_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME, &Display, 1,
                         nullptr);
        lib.StartPlay(p, 0);
    }
    const long expected = long(streams) * long(blocks.size() - 1);
    const double start = CpuSeconds();
    // One feeder thread for all ports, like a live source that keeps just ahead of the decoder:
    // a port gets its next block while less than kAhead bytes wait in its buffer, so no picture
    // waits long enough for the live path to skip it as stale.
    constexpr int kAhead = 256 * 1024;
    std::vector<size_t> next(size_t(streams), 0);
    for (bool pending = true; pending;) {
        pending = false;
        bool fed = false;
        for (int p = 0; p < streams; ++p) {
            size_t &i = next[size_t(p)];
            if (i >= blocks.size())
                continue;
            pending = true;
            if (lib.GetSourceBufferRemain(p) >= kAhead)
                continue;
            const auto &b = blocks[i];
            if (lib.InputData(p, reinterpret_cast<const char *>(b.data()), int(b.size()),
                              i ? 2 : 1)) {
                ++i;
                fed = true;
            }
        }
        if (pending && !fed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (g_pictures.load() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cpu = CpuSeconds() - start;
    for (int p = 0; p < streams; ++p) {
        lib.StopPlay(p);
        lib.CloseStream(p);
    }
    *delivered = g_pictures.load();
    return *delivered ? cpu / double(*delivered) : 0.0;
}

std::vector<int> ParseList(const char *text)
{
    std::vector<int> out;
    std::string s(text);
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t comma = s.find(',', pos);
        out.push_back(std::atoi(s.substr(pos, comma - pos).c_str()));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int frames = 250, runs = 2, width = 352, height = 288;
    double limit = 1.15;
    std::vector<int> streamCounts = {1, 8, 64};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--frames")
            frames = std::atoi(argv[i + 1]);
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--streams")
            streamCounts = ParseList(argv[i + 1]);
        else if (a == "--limit")
            limit = std::atof(argv[i + 1]);
        else if (a == "--size")
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }

    teststream::StreamOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.gop = 25;
    o.fill = teststream::FillMovingPicture;
    o.preset = "veryfast";
    const auto encoded =
        teststream::EncodeH264(o.width, o.height, o.fps, o.frames, o.gop, o.fill, o.preset);
    const auto blocks = teststream::MakeBlocks(o, encoded);
    size_t bytes = 0;
    for (const auto &f : encoded)
        bytes += f.data.size();
    std::printf("stream: %dx%d, %d frames, %.1f kB/frame, gop %d\n", width, height, frames,
                double(bytes) / double(frames) / 1024.0, o.gop);

    bool ok = true;
    std::printf("%8s %10s %16s %16s %8s\n", "streams", "pictures", "library us/frame",
                "bare us/frame", "ratio");
    for (int streams : streamCounts) {
        if (streams < 1 || streams > 64)
            continue;
        double bestLib = 1e9, bestBare = 1e9;
        long delivered = 0;
        for (int r = 0; r < runs; ++r) {
            bestBare = std::min(bestBare, BareDecode(encoded, streams));
            long got = 0;
            const double lib = LibraryDecode(blocks, streams, &got);
            if (got != long(streams) * frames) {
                std::printf("streams %d: %ld of %ld pictures delivered\n", streams, got,
                            long(streams) * frames);
                ok = false;
            }
            bestLib = std::min(bestLib, lib);
            delivered = got;
        }
        const double ratio = bestLib / bestBare;
        std::printf("%8d %10ld %16.1f %16.1f %8.3f\n", streams, delivered, bestLib * 1e6,
                    bestBare * 1e6, ratio);
        if (ratio > limit)
            ok = false;
    }
    std::printf("target: library CPU per frame within %.2f x the bare decode: %s\n", limit,
                ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
