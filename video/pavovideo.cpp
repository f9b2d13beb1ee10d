// The plugin's entry points and its streams: opening a file's first video
// stream, and the rate, scale and length the program times its frames by.
#include "video/decoder.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kFailed = -1;
// Reading this much to count frames costs a fraction of a second.
constexpr int64_t kCountableFileSize = 64 << 20;

int InterruptCallback(void* opaque) {
    return DeadlinePassed(*static_cast<const PavoVideoStream*>(opaque));
}

// A face file is one media file. Every file FFmpeg opens goes through the
// format's io_open: the file itself is opened once, through the "file"
// protocol only; anything a playlist, a concat list or a reference inside
// the file names is refused, so a file cannot show (or wait on) others.
int OpenOnlyTheFile(AVFormatContext* format, AVIOContext** pb, const char* url, int flags,
                    AVDictionary** options) {
    auto* s = static_cast<PavoVideoStream*>(format->opaque);
    if (!s || s->fileOpened || (flags & AVIO_FLAG_WRITE) || s->url != url) return AVERROR(EPERM);
    s->fileOpened = true;
    av_dict_set(options, "protocol_whitelist", "file", 0);
    return avio_open2(pb, url, flags, &format->interrupt_callback, options);
}

// Demuxers whose files name other files or streams to read (playlists,
// concat lists, manifests, scripts, session descriptions) open them in
// their own demuxers, out of reach of our io_open. They are not one media
// file: every other demuxer is allowed, through FFmpeg's format whitelist,
// which it checks before a demuxer reads anything.
bool ReadsOtherFiles(std::string_view names) {
    constexpr std::string_view others[] = {
        "hls",         "applehttp",         "concat", "dash", "imf", "sdp", "rtsp", "rtp", "avisynth",
        "vapoursynth", "webm_dash_manifest"};
    for (size_t begin = 0; begin <= names.size();) {
        size_t end = std::min(names.find(',', begin), names.size());
        for (std::string_view other : others)
            if (names.substr(begin, end - begin) == other) return true;
        begin = end + 1;
    }
    return false;
}

const std::string& SingleFileDemuxers() {
    static const std::string list = [] {
        std::string names;
        void* at = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&at)) {
            if (!format->name || ReadsOtherFiles(format->name)) continue;
            if (!names.empty()) names += ',';
            names += format->name;
        }
        return names;
    }();
    return list;
}

bool ValidRate(AVRational r) {
    return r.num > 0 && r.den > 0;
}

AVRational StreamFrameRate(const AVStream* st) {
    if (ValidRate(st->avg_frame_rate)) return st->avg_frame_rate;
    if (ValidRate(st->r_frame_rate)) return st->r_frame_rate;
    return {0, 1};
}

// Counts the stream's packets by reading the whole file, for containers that
// record neither a frame count nor a duration (raw elementary streams). Ends
// at the deadline with what it has; leaves the file at its start.
int64_t CountPackets(PavoVideoStream& s) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return 0;
    int64_t count = 0;
    while (!DeadlinePassed(s) && av_read_frame(s.format, packet) >= 0) {
        if (packet->stream_index == s.video->index) ++count;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    s.demuxRead = true;
    SeekToStart(s);
    return count;
}

int64_t StreamLength(PavoVideoStream& s) {
    const AVStream* st = s.video;
    if (st->nb_frames > 0) return st->nb_frames;
    if (s.frameRate.num == 0) return CountPackets(s);
    // A duration that FFmpeg guessed from timestamps or the bit rate (MPEG
    // program streams come out frames short) is worth a count of the packets
    // when the file is small enough to read through at once.
    const int64_t fileSize = s.format->pb ? avio_size(s.format->pb) : -1;
    if (s.format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM && fileSize >= 0 &&
        fileSize <= kCountableFileSize)
        return CountPackets(s);
    // Seconds x frames per second, rounded: containers such as Matroska
    // record only how long the stream lasts.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return av_rescale_q_rnd(st->duration, st->time_base, av_inv_q(s.frameRate), AV_ROUND_NEAR_INF);
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        return av_rescale_q_rnd(s.format->duration, AV_TIME_BASE_Q, av_inv_q(s.frameRate), AV_ROUND_NEAR_INF);
    return CountPackets(s);
}

void FillInfo(PavoVideoStream& s) {
    const AVCodecParameters* par = s.video->codecpar;
    s.frameRate = StreamFrameRate(s.video);
    if (s.frameRate.num != 0) {
        // Both words must fit 32 bits for the program's dwRate / dwScale.
        int num = 0, den = 0;
        av_reduce(&num, &den, s.frameRate.num, s.frameRate.den, INT_MAX);
        s.frameRate = {num, den};
    }
    s.info.fccType = PAVOVIDEO_STREAMTYPE_VIDEO;
    s.info.dwRate = uint32_t(s.frameRate.num);
    s.info.dwScale = s.frameRate.num != 0 ? uint32_t(s.frameRate.den) : 1;
    int64_t length = StreamLength(s);
    s.info.dwLength = uint32_t(length < 0 ? 0 : length > INT32_MAX ? INT32_MAX : length);
    s.info.width = par->width;
    s.info.height = par->height;
}

AVStream* FirstVideoStream(AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        // Cover art in an audio file is a one-picture "video" stream with no
        // timing; it is not a video.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return st;
    }
    return nullptr;
}

// Stills belong to the program's picture reader, which turns them by their
// EXIF orientation and scales large ones down; FFmpeg would hand them over as
// one-frame videos at full size. The image2 demuxers ("image2",
// "image2pipe", "png_pipe", "jpeg_pipe", "webp_pipe", ...) read nothing but
// pictures; the GIF and APNG demuxers read animations too, which play here,
// so only their single pictures are declined.
bool StillPictureDemuxer(const AVInputFormat* format) {
    const std::string_view name = format && format->name ? format->name : "";
    return name == "image2" || name == "image2pipe" || (name.size() > 5 && name.ends_with("_pipe"));
}

bool SinglePictureOfAnAnimationFormat(const PavoVideoStream& s) {
    const std::string_view name = s.format->iformat && s.format->iformat->name ? s.format->iformat->name : "";
    return (name == "gif" || name == "apng") && s.info.dwLength <= 1;
}

bool SaneSize(int w, int h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t(w) * h <= kMaxPixels;
}

} // namespace

void StartDeadline(PavoVideoStream& stream) {
    stream.deadline = av_gettime_relative() + kCallBudgetMicroseconds;
}

bool DeadlinePassed(const PavoVideoStream& stream) {
    return stream.deadline != 0 && av_gettime_relative() > stream.deadline;
}

bool SeekToStart(PavoVideoStream& s) {
    const int index = s.video->index;
    const int64_t start = s.video->start_time != AV_NOPTS_VALUE ? s.video->start_time : 0;
    // Some containers (MPEG-TS) seek by decode time and land on whatever
    // packet has it, not on a key frame: aim a second before the start so
    // that the first key frame is ahead of where the demuxer lands.
    const int64_t early = start - av_rescale_q(1, AVRational{1, 1}, s.video->time_base);
    if (av_seek_frame(s.format, index, early, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    if (av_seek_frame(s.format, index, start, AVSEEK_FLAG_BACKWARD) >= 0) return true;
    if (avformat_seek_file(s.format, index, INT64_MIN, start, start, 0) >= 0) return true;
    return av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
}

void ReleaseStream(PavoVideoStream* stream) {
    if (--stream->refs != 0) return;
    avformat_close_input(&stream->format);
    delete stream;
}

extern "C" {

int32_t PavoVideoInit(void) {
    // The program keeps no log; FFmpeg's complaints about damaged files
    // would only clutter the terminal it was started from.
    av_log_set_level(AV_LOG_QUIET);
    return 1;
}

void PavoVideoExit(void) {}

int32_t PavoVideoStreamOpenFromFile(PavoVideoStream** out, const char* fileName) {
    if (!out) return kFailed;
    *out = nullptr;
    if (!fileName || !*fileName) return kFailed;
    // Only regular files: a FIFO or a device would block in open() where no
    // interrupt callback reaches. What is checked is what was opened (not
    // blocking), and FFmpeg opens that through the descriptor's own entry,
    // whatever has taken the name since; the descriptor is closed once FFmpeg
    // holds its own.
    struct FileDescriptor {
        int fd;
        ~FileDescriptor() {
            if (fd >= 0) close(fd);
        }
    } file{open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat sb;
    if (file.fd < 0 || fstat(file.fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return kFailed;

    auto s = std::make_unique<PavoVideoStream>();
    s->format = avformat_alloc_context();
    if (!s->format) return kFailed;
    s->format->interrupt_callback = {InterruptCallback, s.get()};
    StartDeadline(*s);
    // A profile names a file; "file:" keeps FFmpeg from reading the name as
    // a URL or protocol string, the whitelist keeps it to local files, and
    // OpenOnlyTheFile lets nothing but the file itself be opened.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", SingleFileDemuxers().c_str(), 0);
    s->url = "file:/proc/self/fd/" + std::to_string(file.fd);
    s->format->opaque = s.get();
    s->format->io_open = OpenOnlyTheFile;
    int err = avformat_open_input(&s->format, s->url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0) { // avformat_open_input has freed the context
        s->format = nullptr;
        return kFailed;
    }
    auto fail = [&] {
        avformat_close_input(&s->format);
        return kFailed;
    };
    if (StillPictureDemuxer(s->format->iformat)) return fail();
    if (avformat_find_stream_info(s->format, nullptr) < 0 || DeadlinePassed(*s)) return fail();
    s->video = FirstVideoStream(s->format);
    if (!s->video || !SaneSize(s->video->codecpar->width, s->video->codecpar->height)) return fail();
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (s->format->streams[i] != s->video) s->format->streams[i]->discard = AVDISCARD_ALL;
    FillInfo(*s);
    if (DeadlinePassed(*s) || SinglePictureOfAnAnimationFormat(*s)) return fail();
    s->deadline = 0;
    *out = s.release();
    return 0;
}

PavoVideoFrameReader* PavoVideoGetFrameOpen(PavoVideoStream* stream, const BITMAPINFOHEADER* wanted) {
    return stream ? OpenFrameReader(stream, wanted) : nullptr;
}

int32_t PavoVideoStreamInfo(PavoVideoStream* stream, PavoVideoInfo* info, int32_t size) {
    if (!stream || !info || size < 0) return kFailed;
    std::memcpy(info, &stream->info, std::min<size_t>(size_t(size), sizeof(PavoVideoInfo)));
    return 0;
}

const BITMAPINFOHEADER* PavoVideoGetFrame(PavoVideoFrameReader* reader, int32_t frame) {
    return reader ? ReadFrame(reader, frame) : nullptr;
}

int32_t PavoVideoGetFrameClose(PavoVideoFrameReader* reader) {
    if (!reader) return kFailed;
    CloseFrameReader(reader);
    return 0;
}

uint32_t PavoVideoStreamRelease(PavoVideoStream* stream) {
    if (!stream) return 0;
    uint32_t left = stream->refs - 1;
    ReleaseStream(stream);
    return left;
}

} // extern "C"
