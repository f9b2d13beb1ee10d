// The encoder entry points: 32-bit frames converted to YUV 4:2:0 and written
// through an FFmpeg muxer chosen by the file name.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "video/pavovideo.h"

#ifdef PAVOVIDEO_LIBYUV
#include <libyuv/convert.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

struct PavoVideoEncoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t nextPts = 0;
    bool headerWritten = false;
};

namespace {

// The encoders in the order they are tried, with each one's quality scale:
// the constant-rate factor (or quantiser) for the best and the worst picture
// and the one used when none is asked for.
struct Candidate {
    const char* name;
    int best, worst, standard;
};
constexpr Candidate kCandidates[] = {
    {"libx264", 0, 51, 18},   {"libvpx-vp9", 0, 63, 30}, {"libvpx", 4, 63, 8},
    {"libsvtav1", 0, 63, 30}, {"libaom-av1", 0, 63, 30}, {"mpeg4", 1, 31, 2},
};

// Every frame thread of the encoder keeps frames of its own (x264: the
// picture, its half-pel planes and the look-ahead's copy, some 8.5 bytes a
// pixel each), so one thread a core and a half, FFmpeg's default, took 2.3 GB
// at 3840 x 2160. Threads go by the frame size within this budget: all the
// cores at small sizes, four at 4K, where more buy little speed (bench/
// video_memory.sh).
constexpr double kThreadMemoryBudget = 320e6;
constexpr double kBytesPerPixelAThread = 8.5;

int EncoderThreads(int width, int height) {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int fit = static_cast<int>(kThreadMemoryBudget / (kBytesPerPixelAThread * width * height));
    return std::clamp(fit, 1, std::min(cores, 16));
}

int Fail(char* error, int32_t size, const std::string& reason) {
    if (error && size > 0) std::snprintf(error, size_t(size), "%s", reason.c_str());
    return -1;
}

std::string Reason(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

void Free(PavoVideoEncoder* e) {
    if (!e) return;
    if (e->format && e->format->pb) avio_closep(&e->format->pb);
    avformat_free_context(e->format);
    avcodec_free_context(&e->codec);
    sws_freeContext(e->scaler);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    delete e;
}

// Muxers that make a file of their own; the picture-sequence ones would
// read the name as a pattern.
const AVOutputFormat* FileFormat(const char* fileName) {
    const AVOutputFormat* f = av_guess_format(nullptr, fileName, nullptr);
    if (!f || (f->flags & AVFMT_NOFILE) || std::string_view(f->name).starts_with("image2")) return nullptr;
    return f;
}

const Candidate* ChooseCodec(const AVOutputFormat* format, const AVCodec** codec) {
    for (const Candidate& c : kCandidates) {
        const AVCodec* found = avcodec_find_encoder_by_name(c.name);
        if (found && avformat_query_codec(format, found->id, FF_COMPLIANCE_NORMAL) == 1) {
            *codec = found;
            return &c;
        }
    }
    return nullptr;
}

int CodecQuality(const Candidate& c, const PavoVideoEncoderSettings& s) {
    if (s.crf >= 0) return std::min(std::max(s.crf, c.best), c.worst);
    if (s.quality > 0) {
        const int q = std::min(s.quality, 100);
        return c.worst - int(std::lround((q - 1) * double(c.worst - c.best) / 99.0));
    }
    return c.standard;
}

void SetQuality(AVCodecContext* codec, const Candidate& c, int value) {
    const std::string_view name = c.name;
    if (name == "mpeg4") {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = FF_QP2LAMBDA * value;
        return;
    }
    av_opt_set_int(codec->priv_data, "crf", value, 0);
    if (name == "libx264") {
        av_opt_set(codec->priv_data, "preset", "superfast", 0);
        // No B-frames: three fewer frames held back per thread for some 3 %
        // more bytes at the same quality.
        codec->max_b_frames = 0;
    } else if (name.starts_with("libvpx")) {
        // Quality alone steers VP9; VP8's constant quality needs a ceiling.
        codec->bit_rate = name == "libvpx" ? 40'000'000 : 0;
        av_opt_set(codec->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(codec->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(codec->priv_data, "row-mt", 1, 0);
    } else if (name == "libsvtav1") {
        av_opt_set_int(codec->priv_data, "preset", 10, 0);
    } else if (name == "libaom-av1") {
        av_opt_set_int(codec->priv_data, "cpu-used", 8, 0);
        av_opt_set(codec->priv_data, "usage", "realtime", 0);
    }
}

// Hands everything the codec has ready to the muxer.
int Drain(PavoVideoEncoder* e, char* error, int32_t size) {
    for (;;) {
        int err = avcodec_receive_packet(e->codec, e->packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
        if (err < 0) return Fail(error, size, Reason("encoding failed", err));
        av_packet_rescale_ts(e->packet, e->codec->time_base, e->stream->time_base);
        e->packet->stream_index = e->stream->index;
        err = av_interleaved_write_frame(e->format, e->packet);
        if (err < 0) return Fail(error, size, Reason("writing the file failed", err));
    }
}

} // namespace

extern "C" {

PavoVideoEncoder* PavoVideoEncoderOpen(const char* fileName, PavoVideoEncoderSettings* s, char* error,
                                       int32_t errorSize) {
    av_log_set_level(AV_LOG_QUIET); // failures come back as our own one-line reasons
    if (!fileName || !*fileName || !s) return Fail(error, errorSize, "no file name"), nullptr;
    const int width = s->width & ~1, height = s->height & ~1; // 4:2:0 wants even sides
    if (width < 2 || height < 2) return Fail(error, errorSize, "a video needs at least 2x2 pixels"), nullptr;
    if (s->rateNum <= 0 || s->rateDen <= 0) return Fail(error, errorSize, "no frame rate"), nullptr;
    const AVOutputFormat* format = FileFormat(fileName);
    if (!format)
        return Fail(error, errorSize,
                    std::string("no video container for the name ") + fileName +
                        " (use .mp4, .mkv or .webm)"),
               nullptr;
    const AVCodec* codec = nullptr;
    const Candidate* candidate = ChooseCodec(format, &codec);
    if (!candidate)
        return Fail(error, errorSize, std::string("no video encoder for ") + format->name + " files"),
               nullptr;
    std::snprintf(s->codec, sizeof s->codec, "%s", candidate->name);

    auto* e = new PavoVideoEncoder;
    auto fail = [&](const std::string& reason) {
        Fail(error, errorSize, reason);
        Free(e);
        return nullptr;
    };
    int err = avformat_alloc_output_context2(&e->format, format, nullptr, nullptr);
    if (err < 0) return fail(Reason("cannot make the container", err));
    e->codec = avcodec_alloc_context3(codec);
    e->stream = avformat_new_stream(e->format, nullptr);
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->codec || !e->stream || !e->frame || !e->packet) return fail("not enough memory");

    AVCodecContext* c = e->codec;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{s->rateDen, s->rateNum};
    c->framerate = AVRational{s->rateNum, s->rateDen};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // What swscale's default conversion gives: BT.601 in the limited range.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    c->thread_count = EncoderThreads(width, height);
    if (e->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetQuality(c, *candidate, CodecQuality(*candidate, *s));
    if ((err = avcodec_open2(c, codec, nullptr)) < 0) return fail(Reason(candidate->name, err));
    if ((err = avcodec_parameters_from_context(e->stream->codecpar, c)) < 0)
        return fail(Reason("stream parameters", err));
    e->stream->time_base = c->time_base;
    e->stream->avg_frame_rate = c->framerate;

    e->frame->format = c->pix_fmt;
    e->frame->width = width;
    e->frame->height = height;
    if ((err = av_frame_get_buffer(e->frame, 0)) < 0) return fail(Reason("frame buffer", err));
#ifndef PAVOVIDEO_LIBYUV
    e->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, c->pix_fmt, SWS_FAST_BILINEAR,
                               nullptr, nullptr, nullptr);
    if (!e->scaler) return fail("no conversion to the codec's pixel format");
#endif

    // "file:": the name is a file, whatever it looks like.
    const std::string url = std::string("file:") + fileName;
    if ((err = avio_open(&e->format->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail(Reason((std::string("cannot create ") + fileName).c_str(), err));
    if ((err = avformat_write_header(e->format, nullptr)) < 0) return fail(Reason("writing the header", err));
    e->headerWritten = true;
    return e;
}

int32_t PavoVideoEncoderWrite(PavoVideoEncoder* e, const void* bits, int32_t stride, char* error,
                              int32_t errorSize) {
    if (!e || !bits || stride <= 0) return Fail(error, errorSize, "no frame");
    int err = av_frame_make_writable(e->frame);
    if (err < 0) return Fail(error, errorSize, Reason("frame buffer", err));
    // Bottom-up rows: start at the top row and step backwards.
    const auto* top = static_cast<const uint8_t*>(bits) + int64_t(e->codec->height - 1) * stride;
    AVFrame* f = e->frame;
#ifdef PAVOVIDEO_LIBYUV
    // libyuv's "ARGB" is our byte order (blue first); both take BT.601 in
    // the limited range, as the stream is tagged.
    libyuv::ARGBToI420(top, -stride, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                       f->linesize[2], f->width, f->height);
#else
    const uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    sws_scale(e->scaler, planes, strides, 0, f->height, f->data, f->linesize);
#endif
    e->frame->pts = e->nextPts++;
    if ((err = avcodec_send_frame(e->codec, e->frame)) < 0)
        return Fail(error, errorSize, Reason("encoding failed", err));
    return Drain(e, error, errorSize);
}

int32_t PavoVideoEncoderClose(PavoVideoEncoder* e, char* error, int32_t errorSize) {
    if (!e) return Fail(error, errorSize, "no encoder");
    int result = 0;
    if (e->headerWritten) {
        int err = avcodec_send_frame(e->codec, nullptr);
        if (err < 0) result = Fail(error, errorSize, Reason("encoding failed", err));
        if (result == 0) result = Drain(e, error, errorSize);
        err = av_write_trailer(e->format);
        if (result == 0 && err < 0) result = Fail(error, errorSize, Reason("finishing the file failed", err));
        if (e->format->pb && (err = avio_closep(&e->format->pb)) < 0 && result == 0)
            result = Fail(error, errorSize, Reason("closing the file failed", err));
    }
    Free(e);
    return result;
}

} // extern "C"
