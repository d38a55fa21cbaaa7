// Test media made at run time: H.264 pictures encoded with libx264 through libavcodec, wrapped
// in the block format of StreamFormat.h. Used by the play library tests, the decode channel
// tests and the decode benchmark.
//
// The test picture is four flat quadrants (luma 40 / 200 on top, 120 / 80 below; the lower
// left quadrant has U = 200), so that a decoded picture can be probed pixel by pixel, and a
// band along the bottom whose luma encodes the frame index (16 + 4 * (index % 50)).
#pragma once

#include "StreamFormat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace teststream {

constexpr int kBandHeight = 16;

inline int BandLuma(int index)
{
    return 16 + 4 * (index % 50);
}

// Expected luma / chroma of the quadrants at (x, y) of a width x height picture.
inline int ExpectedY(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom)
        return right ? 200 : 40;
    return right ? 80 : 120;
}
inline int ExpectedU(int cx, int cy, int width, int height)
{
    return (cx < width / 4 && cy >= height / 4) ? 200 : 128;
}

inline void FillPicture(AVFrame *f, int index)
{
    const int w = f->width, h = f->height;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        for (int x = 0; x < w; ++x)
            row[x] = uint8_t(y >= h - kBandHeight ? BandLuma(index) : ExpectedY(x, y, w, h));
    }
    for (int y = 0; y < h / 2; ++y) {
        uint8_t *u = f->data[1] + ptrdiff_t(y) * f->linesize[1];
        uint8_t *v = f->data[2] + ptrdiff_t(y) * f->linesize[2];
        for (int x = 0; x < w / 2; ++x) {
            u[x] = uint8_t(ExpectedU(x, y, w, h));
            v[x] = 128;
        }
    }
}

// A busier picture for timing: a textured background that moves every frame (so P-frames carry
// real work) with the same index band.
inline void FillMovingPicture(AVFrame *f, int index)
{
    const int w = f->width, h = f->height;
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int texture = int((seed >> 16) & 31);
            const int wave = ((x + 3 * index) ^ (y + 2 * index)) & 0x7F;
            row[x] = uint8_t(y >= h - kBandHeight ? BandLuma(index) : 48 + wave + texture);
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        uint8_t *u = f->data[1] + ptrdiff_t(y) * f->linesize[1];
        uint8_t *v = f->data[2] + ptrdiff_t(y) * f->linesize[2];
        for (int x = 0; x < w / 2; ++x) {
            u[x] = uint8_t(96 + ((x + index) & 63));
            v[x] = uint8_t(96 + ((y + index) & 63));
        }
    }
}

using FillFunction = void (*)(AVFrame *, int);

struct EncodedFrame
{
    std::vector<uint8_t> data; // Annex B
    bool key = false;
};

// Encodes `frames` test pictures; a key frame every `gop` frames; no B-frames, so every
// picture comes out at once in order.
inline std::vector<EncodedFrame> EncodeH264(int width, int height, int fps, int frames, int gop,
                                            FillFunction fill = FillPicture,
                                            const char *preset = "ultrafast", bool h265 = false)
{
    av_log_set_level(AV_LOG_ERROR); // keep the encoder statistics out of the test logs
    const char *encoder = h265 ? "libx265" : "libx264";
    const AVCodec *codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        throw std::runtime_error(std::string(encoder) + " encoder missing");
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->gop_size = gop;
    ctx->keyint_min = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", preset, 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "crf", "20", 0);
    if (h265)
        av_opt_set(ctx->priv_data, "x265-params", "log-level=error:scenecut=0:bframes=0", 0);
    else
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        throw std::runtime_error("cannot open libx264");
    AVFrame *f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket *pkt = av_packet_alloc();
    std::vector<EncodedFrame> out;
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            EncodedFrame e;
            e.data.assign(pkt->data, pkt->data + pkt->size);
            e.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            out.push_back(std::move(e));
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < frames; ++i) {
        av_frame_make_writable(f);
        fill(f, i);
        f->pts = i;
        f->pict_type = (i % gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        avcodec_send_frame(ctx, f);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

struct StreamOptions
{
    int width = 352;
    int height = 288;
    int fps = 25;
    int frames = 50;
    int gop = 25;
    int64_t startSeconds = 1700000000; // wall clock of the first frame
    const char *password = nullptr;    // decode password the stream needs, or none
    FillFunction fill = FillPicture;
    const char *preset = "ultrafast";
    bool h265 = false;
};

// The stream as blocks: [0] the system header, then one block per frame.
inline std::vector<std::vector<uint8_t>> MakeBlocks(const StreamOptions &o,
                                                    const std::vector<EncodedFrame> &frames)
{
    using namespace streamformat;
    std::vector<std::vector<uint8_t>> blocks;
    SystemHeader sh;
    sh.width = uint16_t(o.width);
    sh.height = uint16_t(o.height);
    sh.frameRate = uint16_t(o.fps);
    sh.videoCodec = o.h265 ? kCodecH265 : kCodecH264;
    if (o.password) {
        const uint8_t salt[kSaltSize] = {9, 8, 7, 6, 5, 4, 3, 2};
        SetPassword(sh, salt, o.password);
    }
    blocks.push_back(MakeSystemHeaderBlock(sh));
    for (size_t i = 0; i < frames.size(); ++i) {
        FrameHeader fh;
        fh.sequence = uint32_t(i);
        fh.keyFrame = frames[i].key ? 1 : 0;
        fh.codec = o.h265 ? kCodecH265 : kCodecH264;
        fh.width = uint16_t(o.width);
        fh.height = uint16_t(o.height);
        const int64_t ms = o.startSeconds * 1000 + int64_t(i) * 1000 / o.fps;
        fh.seconds = ms / 1000;
        fh.milliseconds = uint16_t(ms % 1000);
        blocks.push_back(MakeFrameBlock(fh, frames[i].data.data(), frames[i].data.size()));
    }
    return blocks;
}

inline std::vector<std::vector<uint8_t>> MakeStream(const StreamOptions &o)
{
    return MakeBlocks(
        o, EncodeH264(o.width, o.height, o.fps, o.frames, o.gop, o.fill, o.preset, o.h265));
}

// Wall clock (ms) of frame i of a stream made with these options.
inline int64_t FrameMs(const StreamOptions &o, int i)
{
    return o.startSeconds * 1000 + int64_t(i) * 1000 / o.fps;
}

// Probes an I420 picture against the test pattern; returns the largest deviation.
inline int ProbeDeviation(const uint8_t *i420, int width, int height)
{
    int worst = 0;
    auto check = [&](int got, int want) {
        int d = got > want ? got - want : want - got;
        if (d > worst)
            worst = d;
    };
    const int xs[2] = {width / 4, 3 * width / 4};
    const int ys[2] = {height / 4, (height - kBandHeight) / 2 + height / 4 - 8};
    for (int y : ys)
        for (int x : xs)
            check(i420[size_t(y) * width + x], ExpectedY(x, y, width, height));
    const uint8_t *u = i420 + size_t(width) * height;
    for (int y : ys)
        for (int x : xs)
            check(u[size_t(y / 2) * (width / 2) + x / 2], ExpectedU(x / 2, y / 2, width, height));
    return worst;
}

// The frame index read back from the band (index % 50).
inline int ProbeIndex(const uint8_t *i420, int width, int height)
{
    const int y = height - kBandHeight / 2;
    const int luma = i420[size_t(y) * width + width / 2];
    return (luma - 16 + 2) / 4;
}

} // namespace teststream
