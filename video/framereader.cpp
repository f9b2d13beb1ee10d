// Frame readers: frame number in, packed DIB out. Frames are numbered in
// presentation order from the first one the decoder gives, by timestamp
// (best_effort_timestamp, so B-frames land where they show, not where they
// are decoded) or, for streams without timestamps, by counting from the start.
// Frame n is found by seeking to the last key frame at or before it and
// decoding forward; the frame after the one just delivered costs one decode.
#include "video/decoder.h"

#include "render/dibtypes.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Decoding forward is cheaper than a seek for a short way ahead, whatever
// the index says.
constexpr int64_t kForwardFrames = 12;
// A seek lands past the frame asked for when the container seeks by decode
// time (a key frame's decode time is a few frames before its presentation
// time) or lands between key frames (MPEG-TS), so the decoder starts at the
// next one. Each retry aims further back, by 8, 64, 512 frames; the last one
// goes to the start.
constexpr int kSeekAttempts = 4;
// Undecodable packets in a row before a request gives up.
constexpr int kMaxFailures = 64;
// The DIB header sits this far into its block so that the pixels after it
// (40 bytes on) start 64-byte aligned, for the row copies.
constexpr size_t kHeaderOffset = 24;
constexpr int64_t kUnknownIndex = INT64_MIN;

} // namespace

struct PavoVideoFrameReader {
    PavoVideoStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* last = nullptr;      // newest frame taken from the decoder, due at or before the request
    AVFrame* ahead = nullptr;     // decoded already, but due after the request it was decoded for
    AVFrame* scratch = nullptr;   // the frame being decoded
    AVFrame* converted = nullptr; // the scaler's output, top-down
    int64_t lastIndex = 0;
    int64_t aheadIndex = 0;
    bool haveLast = false;
    bool haveAhead = false;
    bool positioned = false; // decoder and demuxer follow on from last/ahead
    bool demuxEnded = false;
    bool dead = false;  // a request ran out of time: the file is not playable
    bool timed = false; // numbering by timestamp; otherwise by count from the start
    int64_t firstPts = 0;
    int64_t runCount = 0; // frames decoded since the last seek to the start

    SwsContext* sws = nullptr;
    AVPixelFormat outFormat = AV_PIX_FMT_BGRA;
    int outWidth = 0, outHeight = 0, stride = 0;
    uint8_t* block = nullptr;
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    int64_t bufferIndex = kUnknownIndex; // the frame whose pixels the DIB holds
    int32_t shownRequest = -1;           // the request the DIB answered last
    int32_t failedRequest = -1;          // the request that last gave nothing
};

namespace {

using Reader = PavoVideoFrameReader;

// A frame's colour fields hold what the bitstream said, which need not be one
// of the enumeration's values (some decoders pass any 8-bit code on): they
// are read as the integers they are stored as, never loaded as the enum.
template <typename Enum> int EnumValue(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int));
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

AVRational StreamTimeBase(const Reader& r) {
    return r.stream->video->time_base;
}
AVRational FrameDuration(const Reader& r) {
    return av_inv_q(r.stream->frameRate);
}

void ResetRun(Reader& r) {
    avcodec_flush_buffers(r.codec);
    av_frame_unref(r.last);
    av_frame_unref(r.ahead);
    r.haveLast = r.haveAhead = false;
    r.demuxEnded = false;
    r.positioned = false;
    r.runCount = 0;
}

// The next frame in presentation order into r.scratch; false at the end of
// the stream, after too many undecodable packets, or at the deadline.
bool DecodeNext(Reader& r) {
    PavoVideoStream& s = *r.stream;
    int failures = 0;
    while (!DeadlinePassed(s)) {
        int err = avcodec_receive_frame(r.codec, r.scratch);
        if (err == 0) return true;
        if (err == AVERROR_EOF) return false;
        if (err != AVERROR(EAGAIN)) {
            if (++failures > kMaxFailures) return false;
            continue;
        }
        if (r.demuxEnded) return false;
        err = av_read_frame(s.format, r.packet);
        if (err < 0) {
            const bool atEnd = err == AVERROR_EOF || (s.format->pb && avio_feof(s.format->pb));
            if (!atEnd && ++failures <= kMaxFailures) continue; // a damaged packet: skip it
            r.demuxEnded = true;
            avcodec_send_packet(r.codec, nullptr); // drain the frames still held for reordering
            continue;
        }
        if (r.packet->stream_index == s.video->index) {
            err = avcodec_send_packet(r.codec, r.packet);
            if (err < 0 && ++failures > kMaxFailures) {
                av_packet_unref(r.packet);
                return false;
            }
        }
        av_packet_unref(r.packet);
    }
    return false;
}

// r.scratch's frame number, or kUnknownIndex when a timed stream gives a
// frame without a timestamp right after a seek.
int64_t ScratchIndex(Reader& r) {
    if (!r.timed) return r.runCount++;
    int64_t ts = r.scratch->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return r.haveLast ? r.lastIndex + 1 : kUnknownIndex;
    return av_rescale_q_rnd(ts - r.firstPts, StreamTimeBase(r), FrameDuration(r),
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

int64_t FrameTimestamp(const Reader& r, int64_t n) {
    return r.firstPts + av_rescale_q(n, FrameDuration(r), StreamTimeBase(r));
}

bool SeekFor(Reader& r, int64_t n, int attempt) {
    ResetRun(r);
    const int64_t target = attempt == 0 ? n : n - (int64_t(8) << (3 * (attempt - 1)));
    bool ok;
    if (!r.timed || attempt >= kSeekAttempts || target <= 0)
        ok = SeekToStart(*r.stream);
    else
        ok = av_seek_frame(r.stream->format, r.stream->video->index, FrameTimestamp(r, target),
                           AVSEEK_FLAG_BACKWARD) >= 0 ||
             SeekToStart(*r.stream);
    r.positioned = ok;
    return ok;
}

// Whether a key frame lies between the decoder's position and frame n, so
// that seeking beats decoding every frame up to it.
bool SeekIsShorter(const Reader& r, int64_t n) {
    if (!r.timed || n - r.lastIndex <= kForwardFrames) return false;
    AVStream* st = r.stream->video;
    int i = av_index_search_timestamp(st, FrameTimestamp(r, n), AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = i >= 0 ? avformat_index_get_entry(st, i) : nullptr;
    if (!entry) return true;
    int64_t here = r.last->best_effort_timestamp;
    return here == AV_NOPTS_VALUE || entry->timestamp > here;
}

void TakeScratchAsLast(Reader& r, int64_t index) {
    av_frame_unref(r.last);
    av_frame_move_ref(r.last, r.scratch);
    r.lastIndex = index;
    r.haveLast = true;
}

// Leaves the frame due at n in r.last; false when there is none.
bool Locate(Reader& r, int64_t n) {
    if (r.positioned && r.haveLast && r.lastIndex == n) return true;
    int attempt = 0;
    const bool forward = r.positioned && r.haveLast && r.lastIndex < n && !SeekIsShorter(r, n);
    if (!forward && !SeekFor(r, n, attempt)) return false;
    for (;;) {
        int64_t index;
        if (r.haveAhead) {
            av_frame_move_ref(r.scratch, r.ahead);
            index = r.aheadIndex;
            r.haveAhead = false;
        } else if (DecodeNext(r)) {
            index = ScratchIndex(r);
            if (index == kUnknownIndex) {
                // Timestamps come and go: fall back to counting from the start.
                av_frame_unref(r.scratch);
                r.timed = false;
                attempt = kSeekAttempts;
                if (!SeekFor(r, n, attempt)) return false;
                continue;
            }
        } else {
            if (DeadlinePassed(*r.stream)) {
                r.dead = true;
                return false;
            }
            // The end: the last picture stays up past it (a length estimated
            // from the duration can overshoot by a frame).
            if (r.haveLast) return true;
            if (attempt >= kSeekAttempts || !SeekFor(r, n, ++attempt)) return false;
            continue;
        }
        if (index <= n) {
            TakeScratchAsLast(r, index);
            if (index == n) return true;
            continue;
        }
        if (r.haveLast) { // no frame is due at n itself: the one before it still shows
            av_frame_move_ref(r.ahead, r.scratch);
            r.aheadIndex = index;
            r.haveAhead = true;
            return true;
        }
        if (attempt >= kSeekAttempts) { // nothing comes before it
            TakeScratchAsLast(r, index);
            return true;
        }
        av_frame_unref(r.scratch);
        if (!SeekFor(r, n, ++attempt)) return false;
    }
}

// The scaler set up the way ffmpeg's own scale filter sets it (bicubic, the
// frame's colour matrix and range), so a delivered frame matches what
// `ffmpeg -pix_fmt bgra` writes for it, pixel for pixel.
bool Convert(Reader& r, const AVFrame* f) {
    if (f->width <= 0 || f->height <= 0) return false;
    r.sws = sws_getCachedContext(r.sws, f->width, f->height, AVPixelFormat(f->format), r.outWidth,
                                 r.outHeight, r.outFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!r.sws) return false;
    int *invTable, *table, srcFull, dstFull, brightness, contrast, saturation;
    if (sws_getColorspaceDetails(r.sws, &invTable, &srcFull, &table, &dstFull, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* matrix = sws_getCoefficients(EnumValue(f->colorspace));
        // A frame that states no range keeps the scaler's own choice (full for the yuvj formats).
        const int range = EnumValue(f->color_range);
        if (range == AVCOL_RANGE_MPEG || range == AVCOL_RANGE_JPEG) srcFull = range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(r.sws, matrix, srcFull, matrix, dstFull, brightness, contrast, saturation);
    }
    // The scaler's vector code converts whole blocks of pixels and leaves a
    // row's tail alone when the stride has no room for the overhang, so it
    // writes into its own padded picture; the rows then go to the DIB in
    // bottom-up order.
    uint8_t* dst[4] = {r.converted->data[0], nullptr, nullptr, nullptr};
    int dstStride[4] = {r.converted->linesize[0], 0, 0, 0};
    if (sws_scale(r.sws, f->data, f->linesize, 0, f->height, dst, dstStride) != r.outHeight) return false;
    const size_t rowBytes = size_t(r.outWidth) * (r.outFormat == AV_PIX_FMT_BGR24 ? 3 : 4);
    for (int row = 0; row < r.outHeight; ++row)
        std::memcpy(r.bits + size_t(r.outHeight - 1 - row) * r.stride, dst[0] + size_t(row) * dstStride[0],
                    rowBytes);
    return true;
}

void FreeReader(Reader* r) {
    av_frame_free(&r->last);
    av_frame_free(&r->ahead);
    av_frame_free(&r->scratch);
    av_frame_free(&r->converted);
    av_packet_free(&r->packet);
    avcodec_free_context(&r->codec);
    sws_freeContext(r->sws);
    av_free(r->block);
    if (r->stream) {
        if (r->stream->demuxOwner == r) r->stream->demuxOwner = nullptr;
        ReleaseStream(r->stream);
    }
    delete r;
}

bool OpenDecoder(Reader& r) {
    const AVCodecParameters* par = r.stream->video->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return false;
    r.codec = avcodec_alloc_context3(decoder);
    if (!r.codec || avcodec_parameters_to_context(r.codec, par) < 0) return false;
    r.codec->pkt_timebase = r.stream->video->time_base;
    r.codec->max_pixels = kMaxPixels;
    // Slice threads only: they work inside one frame, so a request still
    // decodes exactly the frames it needs. Frame threads would decode ahead.
    r.codec->thread_type = FF_THREAD_SLICE;
    r.codec->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return avcodec_open2(r.codec, decoder, nullptr) >= 0;
}

bool AllocateDib(Reader& r, int bitCount) {
    r.outFormat = bitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    r.stride = ((bitCount * r.outWidth + 31) / 32) * 4;
    const size_t imageSize = size_t(r.stride) * r.outHeight;
    r.block = static_cast<uint8_t*>(av_mallocz(kHeaderOffset + sizeof(BITMAPINFOHEADER) + imageSize));
    if (!r.block) return false;
    r.converted = av_frame_alloc();
    if (!r.converted) return false;
    r.converted->format = r.outFormat;
    r.converted->width = r.outWidth;
    r.converted->height = r.outHeight;
    if (av_frame_get_buffer(r.converted, 64) < 0) return false;
    r.header = reinterpret_cast<BITMAPINFOHEADER*>(r.block + kHeaderOffset);
    r.bits = r.block + kHeaderOffset + sizeof(BITMAPINFOHEADER);
    *r.header = {};
    r.header->biSize = sizeof(BITMAPINFOHEADER);
    r.header->biWidth = r.outWidth;
    r.header->biHeight = r.outHeight;
    r.header->biPlanes = 1;
    r.header->biBitCount = uint16_t(bitCount);
    r.header->biCompression = BI_RGB;
    r.header->biSizeImage = uint32_t(imageSize);
    return true;
}

} // namespace

PavoVideoFrameReader* OpenFrameReader(PavoVideoStream* stream, const BITMAPINFOHEADER* wanted) {
    int bitCount = 32;
    int width = stream->info.width, height = stream->info.height;
    if (wanted) {
        if (wanted->biBitCount != 24 && wanted->biBitCount != 32) return nullptr;
        bitCount = wanted->biBitCount;
        if (wanted->biWidth != 0 || wanted->biHeight != 0) {
            width = wanted->biWidth;
            height = wanted->biHeight;
        }
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * height > kMaxPixels)
        return nullptr;

    auto* r = new Reader;
    r->stream = stream;
    ++stream->refs;
    r->outWidth = width;
    r->outHeight = height;
    r->packet = av_packet_alloc();
    r->last = av_frame_alloc();
    r->ahead = av_frame_alloc();
    r->scratch = av_frame_alloc();
    if (!r->packet || !r->last || !r->ahead || !r->scratch || !OpenDecoder(*r) ||
        !AllocateDib(*r, bitCount)) {
        FreeReader(r);
        return nullptr;
    }
    // The first frame the decoder gives is frame 0: it fixes where the
    // numbering starts and proves that the stream can be decoded at all.
    StartDeadline(*stream);
    bool ok = (!stream->demuxRead || SeekToStart(*stream)) && DecodeNext(*r);
    stream->demuxRead = true;
    stream->deadline = 0;
    if (!ok) {
        FreeReader(r);
        return nullptr;
    }
    stream->demuxOwner = r;
    r->firstPts = r->scratch->best_effort_timestamp;
    r->timed = stream->frameRate.num != 0 && r->firstPts != AV_NOPTS_VALUE;
    r->runCount = 1;
    TakeScratchAsLast(*r, 0);
    r->positioned = true;
    return r;
}

const BITMAPINFOHEADER* ReadFrame(PavoVideoFrameReader* r, int32_t frame) {
    if (frame < 0 || r->dead) return nullptr;
    if (frame == r->shownRequest) return r->header;
    if (frame == r->failedRequest) return nullptr; // a frame that failed once is not worth a second wait
    PavoVideoStream& s = *r->stream;
    if (s.demuxOwner != r) r->positioned = false;
    s.demuxOwner = r;
    StartDeadline(s);
    bool ok = Locate(*r, frame);
    s.deadline = 0;
    if (ok && r->lastIndex != r->bufferIndex) {
        r->bufferIndex = kUnknownIndex;
        ok = Convert(*r, r->last);
        if (ok) r->bufferIndex = r->lastIndex;
    }
    r->shownRequest = ok ? frame : -1;
    r->failedRequest = ok ? -1 : frame;
    return ok ? r->header : nullptr;
}

void CloseFrameReader(PavoVideoFrameReader* reader) {
    FreeReader(reader);
}
