// Video files through FFmpeg's libraries. The frames pass through a queue of a few slots to an
// encoding thread, so the caller renders the next frame while the last one is encoded. The film
// is made in one file beside the target, TARGET.partial.mkv (.webm for a WebM target), in
// Matroska whatever the target: in pieces of a quarter of a second, each flushed as it is made,
// with a duration and an index kept up to date at its front, so that it plays and seeks whenever
// it is cut short. Finished, it becomes the target (Matroska and WebM), or is copied into the
// target's own container (MP4, moov first) and removed.
#include "platform/offscreen/video.h"

#include "platform/report.h"
#include "platform/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

static const int queueSlots = 4;
static const int pieceMilliseconds = 250; // the most a film cut short loses beyond the encoder
static const int fileBufferBytes = 64 * 1024;

// One way of writing a file: by extension, lossy or lossless.
struct VideoFormat {
    const char* extension;
    bool lossless;
    const char* muxer;
    const char* videoCodec;
    AVPixelFormat pixels;
    int crfLowest, crfHighest, crfDefault; // crfHighest 0: the codec takes no crf
    const char* audioCodec;
    int audioRate;
    int64_t audioBitRate; // 0: the codec's own choice
    const char* description;
};

// Lossy: 4:2:0 colour at a constant quality, held under the bit rate video sites ask for, with
// the sound at 48 kHz as they ask (the mixing rate resampled once). Lossless: .mkv only, as the
// other containers have no lossless form common players open (RGB H.264 in MP4 is refused by
// most, and WebM takes no lossless sound); its sound stays at the mixing rate, sample for sample.
static const VideoFormat videoFormats[] = {
    {"mp4", false, "mp4", "libx264", AV_PIX_FMT_YUV420P, 0, 51, 20, "aac", 48000, 320000,
     "H.264 (yuv420p) + AAC in MP4"},
    {"mkv", false, "matroska", "libx264", AV_PIX_FMT_YUV420P, 0, 51, 20, "libopus", 48000, 256000,
     "H.264 (yuv420p) + Opus in Matroska"},
    {"mkv", true, "matroska", "ffv1", AV_PIX_FMT_BGR0, 0, 0, 0, "flac", soundMixingRate, 0,
     "FFV1 RGB + FLAC in Matroska"},
    {"webm", false, "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, 0, 63, 32, "libopus", 48000, 256000,
     "VP9 (yuv420p) + Opus in WebM"},
};

const char* const videoPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                    "medium",    "slow",      "slower",   "veryslow"};
const int videoPresetCount = sizeof videoPresets / sizeof videoPresets[0];
// faster: on the demo's pictures it keeps 99 % of the quality of fast and medium at the same
// bytes (SSIM 0.973 against 0.975 at 800 x 600, 7.5 Mbit/s), well above superfast's 0.961,
// while filming stays above 1.2x real time at 800 x 600 on two cores (fast falls below).
static const int presetDefault = 3;
// x264's threads, fixed: its output depends on their number (and names it), which would follow
// the machine's processors; so the same frames make the same film on any machine.
static const int x264Threads = 8;

struct QueuedFrame {
    uint8_t* pixels; // BGRA, bottom row first
    int16_t* sound;
    int soundFrames;
};

// The module's state, one film at a time: OpenVideo starts from filmAtStart, and every close or
// abandon releases what the film held.
struct FrameQueue {
    QueuedFrame slots[queueSlots];
    int head, count;
    bool finishing, failed;
};
// The holding file's index as written so far (positions in the file, times in milliseconds).
struct HoldingIndex {
    int64_t segmentData;         // where the segment's data starts: the index counts from here
    int64_t seekPos, seekLength; // the room for the seek head
    int64_t infoPos, tracksPos;  // what the seek head points at
    int64_t durationPos;         // the room for the duration, -1 where there is none
    int64_t cuesPos, cuesLength; // the room for the cues
    int64_t firstCluster;        // where the first piece starts
    int64_t nextCluster;         // where the first piece not yet read starts
    int64_t cuesWritten, lastCueMs;
    int64_t framesKept;  // video frames in the pieces read
    int64_t lastVideoMs; // the latest of them, -1 for none
    bool cuesChanged, seekWritten;
};
// A stream's packets as the encoder gave them, in its time base: the first one's timing, and
// whether every other followed on by one step.
struct StreamTiming {
    int64_t firstPts, firstDts, packets;
    int64_t duration, lastDuration; // the first packet's and the last one's
    bool irregular;
};
struct FilmState {
    const VideoFormat* format;
    VideoSettings settings;
    // The encoding, used by the encoding thread while it runs.
    AVFormatContext* muxer;
    AVCodecContext* videoEncoder;
    AVCodecContext* audioEncoder;
    AVStream* videoStream;
    AVStream* audioStream;
    SwsContext* scaler;
    SwrContext* resampler;
    AVAudioFifo* soundFifo;
    AVFrame* videoFrame;
    AVFrame* audioFrame;
    AVPacket* packet;
    uint8_t** resampled; // one frame's sound in the encoder's format and rate
    int resampledCapacity;
    int maxSoundFrames;
    int64_t audioPts;
    // The files.
    char finalPath[PATH_MAX];
    char holdingPath[PATH_MAX]; // the film while it is made, beside the target
    int holdingFd = -1;         // locked while this run owns it
    bool holdingNamed;          // it has that name (at first it may be unnamed)
    bool holdingPlaced;         // it has become the target, or the film beside it
    int64_t holdingBytes;       // how far its bytes reach
    HoldingIndex index;
    StreamTiming timing[2];       // video, sound
    int filmFd = -1;              // the film copied into another container, unnamed
    char temporaryPath[PATH_MAX]; // its name where the system cannot name a file later
    // What the caller and the encoding thread share, guarded by queueLock.
    FrameQueue queue;
    std::thread* encoder;
    // What the last film left to say.
    char leftAt[PATH_MAX]; // where it is, "" where nothing of it is left
    long long framesLeft;  // the frames there that decode
    char error[PATH_MAX + 256];
};
static const FilmState filmAtStart = {};
static FilmState film = filmAtStart;
static std::mutex queueLock; // guards film.queue
static std::condition_variable queueChanged;

static void UpdateIndex();
static void NoteTiming(StreamTiming* timing, const AVPacket* packet, int64_t step);

static void SetError(const char* what, int code) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code)
        av_strerror(code, reason, sizeof reason);
    snprintf(film.error, sizeof film.error, "%s%s%s", what, code ? ": " : "", reason);
}

const char* VideoError() {
    return film.error;
}

static const VideoFormat* FindFormat(const char* path, bool lossless) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    if (!dot || (slash && dot < slash))
        return nullptr;
    for (const VideoFormat& candidate : videoFormats)
        if (strcasecmp(dot + 1, candidate.extension) == 0 && candidate.lossless == lossless)
            return &candidate;
    return nullptr;
}

// The table's extensions, each once, lossless ones only when asked: ".mp4, .mkv or .webm".
static void ListExtensions(bool losslessOnly, char* list, size_t size) {
    const int formatCount = sizeof videoFormats / sizeof videoFormats[0];
    const char* named[formatCount];
    int count = 0;
    for (const VideoFormat& candidate : videoFormats) {
        bool listed = losslessOnly && !candidate.lossless;
        for (int i = 0; i < count && !listed; ++i)
            listed = strcmp(named[i], candidate.extension) == 0;
        if (!listed)
            named[count++] = candidate.extension;
    }
    list[0] = '\0';
    for (int i = 0; i < count; ++i) {
        const size_t used = strlen(list);
        snprintf(list + used, size - used, "%s.%s",
                 i == 0          ? ""
                 : i + 1 < count ? ", "
                                 : " or ",
                 named[i]);
    }
}

const VideoFormat* FindVideoFormat(const char* path, bool lossless, VideoFormatFacts* facts) {
    const VideoFormat* lossy = FindFormat(path, false);
    const VideoFormat* found = lossless ? FindFormat(path, true) : lossy;
    *facts = VideoFormatFacts{lossy != nullptr, lossy ? lossy->crfLowest : 0,
                              lossy ? lossy->crfHighest : 0, lossy ? lossy->crfDefault : 0};
    char extensions[64];
    ListExtensions(lossy != nullptr, extensions, sizeof extensions);
    if (!lossy) {
        snprintf(film.error, sizeof film.error, "%s: unknown container (use %s)", path, extensions);
    } else if (!found) {
        snprintf(film.error, sizeof film.error,
                 "%s: this container has no lossless form that common players open (use %s: "
                 "FFV1 + FLAC)",
                 path, extensions);
    }
    return found;
}

// Writes every packet the encoder has ready; false on a write error.
static bool DrainEncoder(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        int result = avcodec_receive_packet(codec, film.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            SetError("encoding failed", result);
            return false;
        }
        const bool video = stream == film.videoStream;
        NoteTiming(&film.timing[video ? 0 : 1], film.packet,
                   video ? 1 : std::max(codec->frame_size, 1));
        av_packet_rescale_ts(film.packet, codec->time_base, stream->time_base);
        film.packet->stream_index = stream->index;
        result = av_interleaved_write_frame(film.muxer, film.packet);
        if (result < 0) {
            char what[PATH_MAX + 32];
            snprintf(what, sizeof what, "cannot write %s", film.holdingPath);
            SetError(what, result);
            return false;
        }
        UpdateIndex();
    }
}

static bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    const int result = avcodec_send_frame(codec, frame);
    if (result < 0 && result != AVERROR_EOF) {
        SetError("encoding failed", result);
        return false;
    }
    return DrainEncoder(codec, stream);
}

// Encodes whole audio frames from the FIFO; with flush, the rest too (the last one short).
static bool EncodeSound(bool flush) {
    const int frameSize = film.audioEncoder->frame_size > 0 ? film.audioEncoder->frame_size : 1024;
    while (av_audio_fifo_size(film.soundFifo) >= frameSize ||
           (flush && av_audio_fifo_size(film.soundFifo) > 0)) {
        const int count = FFMIN(frameSize, av_audio_fifo_size(film.soundFifo));
        if (av_frame_make_writable(film.audioFrame) < 0) {
            SetError("out of memory", 0);
            return false;
        }
        // A codec that takes only whole frames gets the last one filled up with silence.
        const bool shortAllowed =
            film.audioEncoder->codec->capabilities &
            (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        film.audioFrame->nb_samples = shortAllowed ? count : frameSize;
        av_samples_set_silence(film.audioFrame->data, 0, film.audioFrame->nb_samples, 2,
                               film.audioEncoder->sample_fmt);
        av_audio_fifo_read(film.soundFifo, reinterpret_cast<void**>(film.audioFrame->data), count);
        film.audioFrame->pts = film.audioPts;
        film.audioPts += film.audioFrame->nb_samples;
        if (!Encode(film.audioEncoder, film.audioStream, film.audioFrame))
            return false;
    }
    return true;
}

// Converts sound to the encoder's format and rate and queues it; nullptr flushes the converter.
static bool AddSound(const int16_t* sound, int frames) {
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(sound)};
    const int converted = swr_convert(film.resampler, film.resampled, film.resampledCapacity,
                                      sound ? in : nullptr, sound ? frames : 0);
    if (converted < 0) {
        SetError("sound conversion failed", converted);
        return false;
    }
    if (av_audio_fifo_write(film.soundFifo, reinterpret_cast<void**>(film.resampled), converted) <
        converted) {
        SetError("out of memory", 0);
        return false;
    }
    return EncodeSound(false);
}

static bool EncodeQueued(const QueuedFrame& queued) {
    if (!AddSound(queued.sound, queued.soundFrames))
        return false;
    if (av_frame_make_writable(film.videoFrame) < 0) {
        SetError("out of memory", 0);
        return false;
    }
    const int rowBytes = film.settings.width * 4;
    const uint8_t* lastRow =
        queued.pixels + static_cast<size_t>(film.settings.height - 1) * rowBytes;
    if (film.format->pixels == AV_PIX_FMT_BGR0) {
        // The same layout: only the rows turn over, every byte stays as GL made it.
        for (int y = 0; y < film.settings.height; ++y)
            memcpy(film.videoFrame->data[0] + static_cast<size_t>(y) * film.videoFrame->linesize[0],
                   lastRow - static_cast<size_t>(y) * rowBytes, rowBytes);
    } else {
        const uint8_t* source[1] = {lastRow};
        const int stride[1] = {-rowBytes};
        sws_scale(film.scaler, source, stride, 0, film.settings.height, film.videoFrame->data,
                  film.videoFrame->linesize);
    }
    ++film.videoFrame->pts;
    return Encode(film.videoEncoder, film.videoStream, film.videoFrame);
}

static void RunEncoder() {
    std::unique_lock<std::mutex> hold(queueLock);
    for (;;) {
        queueChanged.wait(hold, [] { return film.queue.count > 0 || film.queue.finishing; });
        if (film.queue.count == 0)
            return;
        const QueuedFrame& queued = film.queue.slots[film.queue.head];
        const bool skip = film.queue.failed;
        hold.unlock();
        const bool done = skip || EncodeQueued(queued);
        hold.lock();
        if (!done)
            film.queue.failed = true;
        film.queue.head = (film.queue.head + 1) % queueSlots;
        --film.queue.count;
        queueChanged.notify_all();
    }
}

bool WriteVideoFrame(const uint8_t* bgra, const int16_t* sound, int soundFrames) {
    std::unique_lock<std::mutex> hold(queueLock);
    queueChanged.wait(hold, [] { return film.queue.count < queueSlots || film.queue.failed; });
    if (film.queue.failed)
        return false;
    QueuedFrame& slot = film.queue.slots[(film.queue.head + film.queue.count) % queueSlots];
    hold.unlock();
    memcpy(slot.pixels, bgra, static_cast<size_t>(film.settings.width) * film.settings.height * 4);
    slot.soundFrames = FFMIN(soundFrames, film.maxSoundFrames);
    memcpy(slot.sound, sound, static_cast<size_t>(slot.soundFrames) * 4);
    hold.lock();
    ++film.queue.count;
    queueChanged.notify_all();
    return true;
}

// The bit rate the lossy codecs are held under by default: what the big video sites ask for an
// upload at 60 fps, by pixels per second (720p 7.5, 1080p 12, 1440p 24 and 2160p 53 Mbit/s),
// in proportion on a log scale between those and beyond the last, and never less than the
// least of them: 7.5 Mbit/s at 800 x 600 and 60 fps, 12 at 1920 x 1080.
static long long AimedBitRate() {
    static const struct {
        double pixelRate, bitRate;
    } siteRates[] = {{1280.0 * 720 * 60, 7.5e6},
                     {1920.0 * 1080 * 60, 12e6},
                     {2560.0 * 1440 * 60, 24e6},
                     {3840.0 * 2160 * 60, 53e6}};
    const int last = sizeof siteRates / sizeof siteRates[0] - 1;
    const double pixelRate =
        static_cast<double>(film.settings.width) * film.settings.height * film.settings.fps;
    if (pixelRate <= siteRates[0].pixelRate)
        return llround(siteRates[0].bitRate);
    int at = 0;
    while (at + 1 < last && pixelRate > siteRates[at + 1].pixelRate)
        ++at;
    const double along = log(pixelRate / siteRates[at].pixelRate) /
                         log(siteRates[at + 1].pixelRate / siteRates[at].pixelRate);
    return llround(siteRates[at].bitRate *
                   pow(siteRates[at + 1].bitRate / siteRates[at].bitRate, along));
}

// Tile columns for VP9, as a power of two: as many as the width allows (each at least 256
// pixels wide), so that its threads share every frame.
static int Vp9TileColumns(int width) {
    int log2 = 0;
    while (log2 < 6 && (width >> (log2 + 1)) >= 256)
        ++log2;
    return log2;
}

static bool OpenVideoEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name(film.format->videoCodec);
    if (!codec) {
        snprintf(film.error, sizeof film.error, "this FFmpeg has no %s encoder",
                 film.format->videoCodec);
        return false;
    }
    film.videoEncoder = avcodec_alloc_context3(codec);
    film.videoEncoder->width = film.settings.width;
    film.videoEncoder->height = film.settings.height;
    film.videoEncoder->pix_fmt = film.format->pixels;
    film.videoEncoder->time_base = AVRational{1, film.settings.fps};
    film.videoEncoder->framerate = AVRational{film.settings.fps, 1};
    // A closed group of pictures every half second, at fixed places, at most two B-frames in a
    // row: what video sites ask for, and where a player can start or seek.
    film.videoEncoder->gop_size = FFMAX(1, film.settings.fps / 2);
    film.videoEncoder->keyint_min = film.videoEncoder->gop_size;
    film.videoEncoder->max_b_frames = 2;
    film.videoEncoder->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    film.videoEncoder->thread_count = 0; // as many as the machine has
    if (film.muxer->oformat->flags & AVFMT_GLOBALHEADER)
        film.videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (film.format->pixels == AV_PIX_FMT_YUV420P) {
        film.videoEncoder->color_range = AVCOL_RANGE_MPEG;
        film.videoEncoder->colorspace = AVCOL_SPC_BT709;
        film.videoEncoder->color_primaries = AVCOL_PRI_BT709;
        film.videoEncoder->color_trc = AVCOL_TRC_BT709;
    } else {
        // GL's own bytes: full-range RGB in the sRGB primaries and curve the picture was made in.
        film.videoEncoder->color_range = AVCOL_RANGE_JPEG;
        film.videoEncoder->colorspace = AVCOL_SPC_RGB;
        film.videoEncoder->color_primaries = AVCOL_PRI_BT709;
        film.videoEncoder->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    AVDictionary* options = nullptr;
    const bool ownCrf = film.settings.crf >= 0;
    char crf[16], rate[24], buffer[24], tiles[8];
    snprintf(crf, sizeof crf, "%d", ownCrf ? film.settings.crf : film.format->crfDefault);
    const long long aimed = AimedBitRate();
    snprintf(rate, sizeof rate, "%lld", aimed);
    snprintf(buffer, sizeof buffer, "%lld", aimed * 2);
    const int preset = film.settings.preset >= 0 ? film.settings.preset : presetDefault;
    if (strcmp(film.format->videoCodec, "libvpx-vp9") == 0) {
        // Constant quality, by default constrained to the aimed rate; an asked-for --crf holds
        // whatever the size. Rows and tile columns on threads of their own.
        static const char* const cpuUsed[] = {"8", "8", "7", "6", "5", "4", "3", "2", "1"};
        av_dict_set(&options, "crf", crf, 0);
        av_dict_set(&options, "b", ownCrf ? "0" : rate, 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", cpuUsed[preset], 0);
        av_dict_set(&options, "row-mt", "1", 0);
        // libvpx is told its threads (FFmpeg gives it one where none are named), at least two
        // and at most 16: on one thread it makes other bytes than on two or more, which agree.
        film.videoEncoder->thread_count = FFMAX(2, FFMIN(av_cpu_count(), 16));
        snprintf(tiles, sizeof tiles, "%d", Vp9TileColumns(film.settings.width));
        av_dict_set(&options, "tile-columns", tiles, 0);
    } else if (strcmp(film.format->videoCodec, "ffv1") == 0) {
        // Every frame a key frame, in slices that the threads share; the slices are fixed, so
        // the file is the same on every machine.
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "24", 0);
        av_dict_set(&options, "g", "1", 0);
    } else {
        // Constant quality held under the aimed rate, unless --crf asks for a quality. No scene
        // cuts: the key frames stay at their fixed places.
        film.videoEncoder->thread_count = x264Threads;
        av_dict_set(&options, "preset", videoPresets[preset], 0);
        av_dict_set(&options, "crf", crf, 0);
        av_dict_set(&options, "sc_threshold", "0", 0);
        if (!ownCrf) {
            av_dict_set(&options, "maxrate", rate, 0);
            av_dict_set(&options, "bufsize", buffer, 0);
        }
    }
    const int result = avcodec_open2(film.videoEncoder, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        char what[128];
        snprintf(what, sizeof what, "cannot start the %s encoder", film.format->videoCodec);
        SetError(what, result);
        return false;
    }
    film.videoStream = avformat_new_stream(film.muxer, nullptr);
    film.videoStream->time_base = film.videoEncoder->time_base;
    film.videoStream->avg_frame_rate = film.videoEncoder->framerate;
    avcodec_parameters_from_context(film.videoStream->codecpar, film.videoEncoder);
    film.videoFrame = av_frame_alloc();
    film.videoFrame->format = film.format->pixels;
    film.videoFrame->width = film.settings.width;
    film.videoFrame->height = film.settings.height;
    film.videoFrame->pts = -1;
    if (av_frame_get_buffer(film.videoFrame, 0) < 0) {
        SetError("out of memory", 0);
        return false;
    }
    if (film.format->pixels != AV_PIX_FMT_BGR0) {
        film.scaler = sws_getContext(film.settings.width, film.settings.height, AV_PIX_FMT_BGR0,
                                     film.settings.width, film.settings.height, film.format->pixels,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                     nullptr, nullptr);
        if (!film.scaler) {
            SetError("cannot convert the frames' pixels", 0);
            return false;
        }
        if (film.format->pixels == AV_PIX_FMT_YUV420P) {
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(film.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
    }
    return true;
}

static bool OpenAudioEncoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name(film.format->audioCodec);
    if (!codec) {
        snprintf(film.error, sizeof film.error, "this FFmpeg has no %s encoder",
                 film.format->audioCodec);
        return false;
    }
    film.audioEncoder = avcodec_alloc_context3(codec);
    film.audioEncoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    film.audioEncoder->sample_rate = film.format->audioRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&film.audioEncoder->ch_layout, &stereo);
    film.audioEncoder->time_base = AVRational{1, film.format->audioRate};
    if (film.format->audioBitRate)
        film.audioEncoder->bit_rate = film.format->audioBitRate;
    if (film.muxer->oformat->flags & AVFMT_GLOBALHEADER)
        film.audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(film.audioEncoder, codec, nullptr);
    if (result < 0) {
        char what[128];
        snprintf(what, sizeof what, "cannot start the %s encoder", film.format->audioCodec);
        SetError(what, result);
        return false;
    }
    film.audioStream = avformat_new_stream(film.muxer, nullptr);
    film.audioStream->time_base = film.audioEncoder->time_base;
    avcodec_parameters_from_context(film.audioStream->codecpar, film.audioEncoder);
    // To another rate through the SoX resampler at its very high quality (flat to 20 kHz,
    // aliasing far below the 16-bit floor); at the mixing rate the samples pass unchanged. It
    // works in doubles: on 16-bit samples it dithers them from a random seed, and the same
    // sound would make another film each time.
    if (swr_alloc_set_opts2(&film.resampler, &film.audioEncoder->ch_layout,
                            film.audioEncoder->sample_fmt, film.audioEncoder->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, soundMixingRate, 0, nullptr) < 0 ||
        av_opt_set(film.resampler, "resampler", "soxr", 0) < 0 ||
        av_opt_set_sample_fmt(film.resampler, "internal_sample_fmt", AV_SAMPLE_FMT_DBLP, 0) < 0 ||
        av_opt_set_int(film.resampler, "precision", 28, 0) < 0 || swr_init(film.resampler) < 0) {
        SetError("cannot convert the sound", 0);
        return false;
    }
    film.resampledCapacity = static_cast<int>(av_rescale_rnd(
        film.maxSoundFrames + 256, film.format->audioRate, soundMixingRate, AV_ROUND_UP));
    film.soundFifo =
        av_audio_fifo_alloc(film.audioEncoder->sample_fmt, 2, film.resampledCapacity * 2);
    film.audioFrame = av_frame_alloc();
    const int frameSize = film.audioEncoder->frame_size > 0 ? film.audioEncoder->frame_size : 1024;
    film.audioFrame->format = film.audioEncoder->sample_fmt;
    film.audioFrame->sample_rate = film.audioEncoder->sample_rate;
    film.audioFrame->nb_samples = frameSize;
    av_channel_layout_copy(&film.audioFrame->ch_layout, &stereo);
    if (!film.soundFifo || av_frame_get_buffer(film.audioFrame, 0) < 0 ||
        av_samples_alloc_array_and_samples(&film.resampled, nullptr, 2, film.resampledCapacity,
                                           film.audioEncoder->sample_fmt, 0) < 0) {
        SetError("out of memory", 0);
        return false;
    }
    return true;
}

// The holding file's extension: the target's for WebM, Matroska's for the rest.
static const char* HoldingExtension() {
    return strcmp(film.format->muxer, "webm") == 0 ? "webm" : "mkv";
}

static void CloseFilm();
static bool HoldingNameOurs();
// --- Names beside the target ------------------------------------------------------------------

// The folder path is in, as a path of its own.
static void GetFolder(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    snprintf(folder, size, "%.*s", slash ? static_cast<int>(slash - path) + 1 : 1,
             slash ? path : ".");
}

// The longest name the target's folder takes, in bytes.
static size_t LongestName(const char* path) {
    char folder[PATH_MAX];
    GetFolder(path, folder, sizeof folder);
    const long longest = pathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// A name beside path made of its whole file name and ending: "x.mp4" and ".partial.mkv" give
// "x.mp4.partial.mkv". Where that would be longer than the folder takes, the file name is cut
// short (at a character's start) and a hash of the whole one added, "x.mp~1a2b3c4d.partial.mkv",
// so that every target still has names of its own. False when path itself is too long.
static bool MakeBesideName(const char* path, const char* ending, char* name, size_t size) {
    const char* slash = strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    const size_t folderLength = static_cast<size_t>(file - path);
    const size_t fileLength = strlen(file), endingLength = strlen(ending);
    const size_t longest = LongestName(path);
    size_t kept = fileLength;
    char hash[16] = "";
    if (fileLength + endingLength > longest) {
        uint32_t sum = 2166136261u; // FNV-1a over the whole file name
        for (size_t i = 0; i < fileLength; ++i)
            sum = (sum ^ static_cast<uint8_t>(file[i])) * 16777619u;
        snprintf(hash, sizeof hash, "~%08x", sum);
        if (longest < endingLength + strlen(hash) + 1)
            return false;
        kept = longest - endingLength - strlen(hash);
        while (kept > 0 && (static_cast<uint8_t>(file[kept]) & 0xC0) == 0x80)
            --kept;
    }
    const int length = snprintf(name, size, "%.*s%.*s%s%s", static_cast<int>(folderLength), path,
                                static_cast<int>(kept), file, hash, ending);
    return length > 0 && static_cast<size_t>(length) < size;
}

// The first free name beside path ending in ".TAG.EXT", then ".TAG-2.EXT" and on; false when
// none is free or it cannot be made.
static bool FindFreeBesideName(const char* path, const char* tag, const char* extension, char* name,
                               size_t size) {
    for (int number = 1; number < 1000; ++number) {
        char ending[64];
        if (number == 1)
            snprintf(ending, sizeof ending, ".%s.%s", tag, extension);
        else
            snprintf(ending, sizeof ending, ".%s-%d.%s", tag, number, extension);
        struct stat existing;
        if (!MakeBesideName(path, ending, name, size))
            return false;
        if (lstat(name, &existing) != 0 && errno == ENOENT)
            return true;
    }
    return false;
}

// An unnamed file in folder that can be given a name later, or -1 where the system cannot.
static int OpenUnnamedFile(const char* folder) {
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// Names the unnamed file fd; false with errno when name exists or naming fails.
static bool NameUnnamedFile(int fd, const char* name) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

// Gives the file at from the name to, replacing a file there only when overwrite; false with
// errno.
static bool Rename(const char* from, const char* to, bool overwrite) {
    if (overwrite)
        return rename(from, to) == 0;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a hard link is as careful.
    if (link(from, to) != 0)
        return false;
    unlink(from);
    return true;
}

// Ends the file at length: the bytes of a piece that did not land whole go, as whatever a
// reader would make of them would not be true. Where that fails they stay, past the index.
static void CutAt(int fd, int64_t length) {
    while (ftruncate(fd, length) != 0 && errno == EINTR) {
    }
}

// --- The holding file's index ----------------------------------------------------------------
// The film is made in Matroska, in pieces (clusters) of a quarter of a second, each flushed as it
// is made. The muxer keeps room at the front for the seek head, the duration and the cues, which
// it fills when the film is finished; until then, as each piece lands, the pieces are read back
// and that room is filled here with what they hold so far, so that a file cut short at any moment
// has a duration and an index to seek by, pointing at whole pieces only.

static const uint32_t idEbml = 0x1A45DFA3, idSegment = 0x18538067, idSeekHead = 0x114D9B74,
                      idInfo = 0x1549A966, idTracks = 0x1654AE6B, idCues = 0x1C53BB6B,
                      idCluster = 0x1F43B675, idVoid = 0xEC, idDuration = 0x4489,
                      idTimestamp = 0xE7, idSimpleBlock = 0xA3, idBlockGroup = 0xA0, idBlock = 0xA1;
static const int cuePointBytes = 27;          // as written here: fixed-width numbers
static const int64_t cueSpacingMs = 1000;     // the index needs no more than a point a second
static const int64_t indexBytesPerFrame = 32; // room the muxer's own index may take at most
static const int videoTrack = 1;              // the video stream is the first track

// An element's head at pos, within end: its id (with its length marker), its size (-1 unknown)
// and where its data starts; false where there is none.
static bool ReadElementHead(int fd, int64_t pos, int64_t end, uint32_t* id, int64_t* size,
                            int64_t* data) {
    uint8_t head[12];
    const ssize_t got = pread(fd, head, sizeof head, pos);
    if (got < 2)
        return false;
    int idLength = 1;
    while (idLength <= 4 && !(head[0] & (0x80 >> (idLength - 1))))
        ++idLength;
    if (idLength > 4 || idLength >= got)
        return false;
    uint32_t readId = 0;
    for (int i = 0; i < idLength; ++i)
        readId = (readId << 8) | head[i];
    const uint8_t first = head[idLength];
    int sizeLength = 1;
    while (sizeLength <= 8 && !(first & (0x80 >> (sizeLength - 1))))
        ++sizeLength;
    if (sizeLength > 8 || idLength + sizeLength > got)
        return false;
    uint64_t value = first & (0xFF >> sizeLength);
    bool allOnes = value == (0xFFu >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        value = (value << 8) | head[idLength + i];
        allOnes = allOnes && head[idLength + i] == 0xFF;
    }
    *id = readId;
    *size = allOnes ? -1 : static_cast<int64_t>(value);
    *data = pos + idLength + sizeLength;
    return *data <= end && (*size < 0 || *data + *size <= end);
}

static void PutBigEndian(uint8_t* at, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<uint8_t>(value);
}

static bool WriteAt(int fd, const uint8_t* bytes, size_t size, int64_t pos) {
    return pwrite(fd, bytes, size, pos) == static_cast<ssize_t>(size);
}

// A Void element's head filling length bytes from pos (at least 9).
static bool WriteVoid(int fd, int64_t pos, int64_t length) {
    uint8_t head[9] = {idVoid, 0x01};
    PutBigEndian(head + 2, static_cast<uint64_t>(length - 9), 7);
    return WriteAt(fd, head, sizeof head, pos);
}

// Finds the rooms in a holding file's header and its first piece; false where it is not one.
static bool FindIndexRooms(int fd, int64_t end, HoldingIndex* index) {
    *index = HoldingIndex{};
    index->durationPos = -1;
    index->lastVideoMs = -1;
    uint32_t id;
    int64_t size, data;
    if (!ReadElementHead(fd, 0, end, &id, &size, &data) || id != idEbml || size < 0)
        return false;
    const int64_t segment = data + size;
    if (!ReadElementHead(fd, segment, end, &id, &size, &data) || id != idSegment)
        return false;
    index->segmentData = data;
    bool first = true;
    for (int64_t pos = data; ReadElementHead(fd, pos, end, &id, &size, &data) && size >= 0;
         pos = data + size, first = false) {
        if (id == idCluster)
            break;
        if (first && (id == idVoid || id == idSeekHead)) {
            index->seekPos = pos;
            index->seekLength = data + size - pos;
        } else if (id == idInfo) {
            index->infoPos = pos;
            uint32_t inner;
            int64_t innerSize, innerData;
            for (int64_t at = data;
                 at < data + size &&
                 ReadElementHead(fd, at, data + size, &inner, &innerSize, &innerData) &&
                 innerSize >= 0;
                 at = innerData + innerSize)
                if ((inner == idVoid || inner == idDuration) && innerData + innerSize - at == 11)
                    index->durationPos = at;
        } else if (id == idTracks) {
            index->tracksPos = pos;
        } else if ((id == idVoid || id == idCues) && data + size - pos >= 12 + cuePointBytes + 9) {
            index->cuesPos = pos;
            index->cuesLength = data + size - pos;
        }
        index->nextCluster = data + size;
    }
    index->firstCluster = index->nextCluster;
    return true;
}

// Reads the whole pieces that landed since the last call, up to end: the video frames they
// hold and, when indexing, their keyframes, which become cue points. True when there was a new
// one.
static bool ReadNewPieces(int fd, int64_t end, HoldingIndex* index, bool indexing) {
    bool found = false;
    uint32_t id;
    int64_t size, data;
    while (ReadElementHead(fd, index->nextCluster, end, &id, &size, &data) && id == idCluster &&
           size >= 0) {
        const int64_t clusterPos = index->nextCluster;
        int64_t clusterMs = 0;
        uint32_t inner;
        int64_t innerSize, innerData;
        for (int64_t at = data;
             at < data + size &&
             ReadElementHead(fd, at, data + size, &inner, &innerSize, &innerData) && innerSize >= 0;
             at = innerData + innerSize) {
            int64_t block = -1;
            bool key = false;
            if (inner == idTimestamp && innerSize <= 8) {
                uint8_t bytes[8];
                if (pread(fd, bytes, static_cast<size_t>(innerSize), innerData) != innerSize)
                    return found;
                clusterMs = 0;
                for (int i = 0; i < innerSize; ++i)
                    clusterMs = (clusterMs << 8) | bytes[i];
            } else if (inner == idSimpleBlock) {
                block = innerData;
                key = true; // if its flags say so
            } else if (inner == idBlockGroup) {
                uint32_t part;
                int64_t partSize, partData;
                if (ReadElementHead(fd, innerData, innerData + innerSize, &part, &partSize,
                                    &partData) &&
                    part == idBlock)
                    block = partData;
            }
            uint8_t head[4];
            if (block < 0 || pread(fd, head, sizeof head, block) != sizeof head)
                continue;
            if (head[0] != (0x80 | videoTrack))
                continue;
            const int64_t ms = clusterMs + static_cast<int16_t>((head[1] << 8) | head[2]);
            key = key && (head[3] & 0x80);
            ++index->framesKept;
            index->lastVideoMs = std::max(index->lastVideoMs, ms);
            if (indexing && key &&
                (index->cuesWritten == 0 || ms - index->lastCueMs >= cueSpacingMs) &&
                12 + (index->cuesWritten + 1) * cuePointBytes + 9 <= index->cuesLength) {
                uint8_t cue[cuePointBytes] = {0xBB, 0x80 | (cuePointBytes - 2), 0xB3, 0x88};
                PutBigEndian(cue + 4, static_cast<uint64_t>(ms), 8);
                cue[12] = 0xB7;
                cue[13] = 0x80 | 13;
                cue[14] = 0xF7;
                cue[15] = 0x81;
                cue[16] = videoTrack;
                cue[17] = 0xF1;
                cue[18] = 0x88;
                PutBigEndian(cue + 19, static_cast<uint64_t>(clusterPos - index->segmentData), 8);
                if (!WriteAt(fd, cue, sizeof cue,
                             index->cuesPos + 12 + index->cuesWritten * cuePointBytes))
                    return found;
                ++index->cuesWritten;
                index->lastCueMs = ms;
                index->cuesChanged = true;
            }
        }
        index->nextCluster = data + size;
        found = true;
    }
    return found;
}

// Writes the index as far as the pieces read so far: the cues, the seek head that finds them
// and the duration up to the end of the last frame read.
static void WriteIndex(int fd, HoldingIndex* index, double frameMs) {
    if (index->cuesChanged && index->cuesWritten > 0) {
        uint8_t head[12] = {0x1C, 0x53, 0xBB, 0x6B, 0x01};
        PutBigEndian(head + 5, static_cast<uint64_t>(index->cuesLength - 12), 7);
        const int64_t used = 12 + index->cuesWritten * cuePointBytes;
        if (WriteVoid(fd, index->cuesPos + used, index->cuesLength - used) &&
            WriteAt(fd, head, sizeof head, index->cuesPos))
            index->cuesChanged = false;
    }
    if (!index->seekWritten && index->cuesWritten > 0 && index->seekLength >= 5 + 3 * 21 + 9) {
        uint8_t seek[5 + 3 * 21] = {0x11, 0x4D, 0x9B, 0x74, 0x80 | (3 * 21)};
        const struct {
            uint32_t id;
            int64_t pos;
        } entries[3] = {
            {idInfo, index->infoPos}, {idTracks, index->tracksPos}, {idCues, index->cuesPos}};
        for (int i = 0; i < 3; ++i) {
            uint8_t* at = seek + 5 + 21 * i;
            const uint8_t entry[7] = {0x4D, 0xBB, 0x80 | 18, 0x53, 0xAB, 0x84};
            memcpy(at, entry, sizeof entry - 1);
            PutBigEndian(at + 6, entries[i].id, 4);
            at[10] = 0x53;
            at[11] = 0xAC;
            at[12] = 0x88;
            PutBigEndian(at + 13, static_cast<uint64_t>(entries[i].pos - index->segmentData), 8);
        }
        index->seekWritten = WriteVoid(fd, index->seekPos + sizeof seek,
                                       index->seekLength - static_cast<int64_t>(sizeof seek)) &&
                             WriteAt(fd, seek, sizeof seek, index->seekPos);
    }
    if (index->durationPos >= 0 && index->lastVideoMs >= 0) {
        uint8_t duration[11] = {0x44, 0x89, 0x88};
        const double ms = static_cast<double>(index->lastVideoMs) + frameMs;
        uint64_t bits;
        memcpy(&bits, &ms, sizeof bits);
        PutBigEndian(duration + 3, bits, 8);
        WriteAt(fd, duration, sizeof duration, index->durationPos);
    }
}

// Reads the pieces that landed and brings the index up to them.
static void UpdateIndex() {
    if (film.holdingBytes > film.index.nextCluster &&
        ReadNewPieces(film.holdingFd, film.holdingBytes, &film.index, true))
        WriteIndex(film.holdingFd, &film.index, 1000.0 / film.settings.fps);
}

// Ends the holding file where its last whole piece ends, with the index brought up to it, so
// that every frame it claims decodes; the frames it keeps are in film.index.framesKept.
// With rescan, every piece is read again and the whole index written anew (the muxer may have
// begun to write its own).
static void KeepWholePieces(bool rescan) {
    struct stat file;
    if (film.holdingFd < 0 || fstat(film.holdingFd, &file) != 0)
        return;
    if (rescan) {
        film.index.nextCluster = film.index.firstCluster;
        film.index.framesKept = film.index.cuesWritten = 0;
        film.index.lastVideoMs = -1;
        film.index.seekWritten = false;
        film.index.cuesChanged = true;
    }
    ReadNewPieces(film.holdingFd, file.st_size, &film.index, true);
    if (film.index.nextCluster < file.st_size && film.index.nextCluster > 0)
        CutAt(film.holdingFd, film.index.nextCluster);
    WriteIndex(film.holdingFd, &film.index, 1000.0 / film.settings.fps);
}

// Writes the holding file's bytes to its descriptor.
static int WriteToHolding(void*, uint8_t* bytes, int size) {
    for (int done = 0; done < size;) {
        const ssize_t result =
            write(film.holdingFd, bytes + done, static_cast<size_t>(size - done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return AVERROR(result < 0 ? errno : ENOSPC);
        done += static_cast<int>(result);
    }
    const off_t at = lseek(film.holdingFd, 0, SEEK_CUR);
    film.holdingBytes = std::max<int64_t>(film.holdingBytes, at);
    return size;
}

static int64_t SeekInHolding(void*, int64_t offset, int whence) {
    if (whence & AVSEEK_SIZE) {
        struct stat file;
        return fstat(film.holdingFd, &file) == 0 ? file.st_size : AVERROR(errno);
    }
    const off_t at = lseek(film.holdingFd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// What a run to the same target that was cut short left at the holding name is kept under a
// name of its own, said on stderr, with its unfinished last piece cut off; one with no frame is
// removed. False when a live run owns it or something else is in the way.
static bool KeepLeftover() {
    struct stat existing;
    if (lstat(film.holdingPath, &existing) != 0)
        return true;
    const int fd = S_ISREG(existing.st_mode) ? open(film.holdingPath, O_RDWR | O_CLOEXEC) : -1;
    const int why = S_ISREG(existing.st_mode) ? errno : 0;
    const bool owned = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd < 0 && why) {
        snprintf(film.error, sizeof film.error, "cannot open %s, in the way of the film: %s",
                 film.holdingPath, strerror(why));
        return false;
    }
    if (fd < 0 || owned) {
        if (fd >= 0)
            close(fd);
        snprintf(film.error, sizeof film.error, "%s: %s", film.finalPath,
                 owned ? "another capture is filming to it now"
                       : "something that is not a film is in the way of its partial film");
        if (!owned)
            snprintf(film.error + strlen(film.error), sizeof film.error - strlen(film.error),
                     " (%s)", film.holdingPath);
        return false;
    }
    HoldingIndex index;
    const bool holding = FindIndexRooms(fd, existing.st_size, &index);
    if (holding)
        ReadNewPieces(fd, existing.st_size, &index, false);
    if (holding && index.framesKept > 0) {
        if (index.nextCluster < existing.st_size)
            CutAt(fd, index.nextCluster);
        char kept[PATH_MAX];
        const bool named = FindFreeBesideName(film.finalPath, "cut-short", HoldingExtension(), kept,
                                              sizeof kept) &&
                           Rename(film.holdingPath, kept, false);
        close(fd);
        if (!named) {
            snprintf(film.error, sizeof film.error, "cannot keep %s: %s", film.holdingPath,
                     strerror(errno));
            return false;
        }
        Report("kept %s, which a capture cut short left, as %s: %lld frames, which play",
               film.holdingPath, kept, static_cast<long long>(index.framesKept));
        return true;
    }
    close(fd);
    if (holding && unlink(film.holdingPath) == 0) {
        Report("removed %s, which a capture cut short left with no frame in it", film.holdingPath);
        return true;
    }
    snprintf(film.error, sizeof film.error, "%s: something that is not a film is in the way (%s)",
             film.finalPath, film.holdingPath);
    return false;
}

// Opens the holding file beside path, with the permissions a new file would get, and locked,
// which tells a second run to the same target that this one lives. It has no name until the
// header is in it, where the system can name a file later.
static bool OpenHolding(const char* path) {
    const size_t longest = LongestName(path);
    const char* slash = strrchr(path, '/');
    if (strlen(slash ? slash + 1 : path) > longest) {
        snprintf(film.error, sizeof film.error,
                 "%s: the name is longer than its folder takes (%zu bytes, at most %zu)", path,
                 strlen(slash ? slash + 1 : path), longest);
        return false;
    }
    char ending[32];
    snprintf(ending, sizeof ending, ".partial.%s", HoldingExtension());
    if (strlen(path) >= sizeof film.finalPath ||
        !MakeBesideName(path, ending, film.holdingPath, sizeof film.holdingPath)) {
        snprintf(film.error, sizeof film.error, "%s: the name is too long", path);
        return false;
    }
    strcpy(film.finalPath, path);
    if (!KeepLeftover())
        return false;
    char folder[PATH_MAX];
    GetFolder(path, folder, sizeof folder);
    film.holdingFd = OpenUnnamedFile(folder);
    film.holdingNamed = film.holdingFd < 0;
    if (film.holdingFd < 0)
        film.holdingFd = open(film.holdingPath, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (film.holdingFd < 0) {
        snprintf(film.error, sizeof film.error,
                 errno == EEXIST ? "%s: another capture is filming to it now"
                                 : "cannot write beside %s: %s",
                 path, strerror(errno));
        return false;
    }
    flock(film.holdingFd, LOCK_EX | LOCK_NB);
    film.holdingBytes = 0;
    return true;
}

// Starts the holding muxer on the holding file: the target's own Matroska, or Matroska for a
// film finished into another container; room kept at the front for the index of the frames
// planned.
static bool OpenHoldingMuxer() {
    const bool webm = strcmp(film.format->muxer, "webm") == 0;
    int result =
        avformat_alloc_output_context2(&film.muxer, nullptr, webm ? "webm" : "matroska", nullptr);
    if (result < 0) {
        SetError("cannot start the container", result);
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(fileBufferBytes));
    film.muxer->pb = buffer ? avio_alloc_context(buffer, fileBufferBytes, 1, nullptr, nullptr,
                                                 WriteToHolding, SeekInHolding)
                            : nullptr;
    if (!film.muxer->pb) {
        av_free(buffer);
        SetError("out of memory", 0);
        return false;
    }
    film.muxer->pb->seekable = AVIO_SEEKABLE_NORMAL;
    film.muxer->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    // The same film from the same frames: no random identifiers or date in the container.
    film.muxer->flags |= AVFMT_FLAG_BITEXACT;
    film.muxer->flush_packets = 1;
    return true;
}

static bool WriteHoldingHeader() {
    AVDictionary* options = nullptr;
    char piece[32], room[32];
    snprintf(piece, sizeof piece, "%d", pieceMilliseconds);
    snprintf(room, sizeof room, "%lld",
             static_cast<long long>(4096 + indexBytesPerFrame *
                                               std::max<int64_t>(film.settings.plannedFrames, 1)));
    av_dict_set(&options, "cluster_time_limit", piece, 0);
    av_dict_set(&options, "reserve_index_space", room, 0);
    int result = avformat_write_header(film.muxer, &options);
    av_dict_free(&options);
    if (result >= 0) {
        avio_flush(film.muxer->pb);
        result = film.muxer->pb->error;
    }
    if (result >= 0 && !film.holdingNamed) {
        film.holdingNamed = NameUnnamedFile(film.holdingFd, film.holdingPath);
        if (!film.holdingNamed) {
            snprintf(film.error, sizeof film.error,
                     errno == EEXIST ? "%s: another capture is filming to it now"
                                     : "cannot write beside %s: %s",
                     film.finalPath, strerror(errno));
            return false;
        }
    }
    if (result < 0) {
        char what[PATH_MAX + 32];
        snprintf(what, sizeof what, "cannot write %s", film.holdingPath);
        SetError(what, result);
        return false;
    }
    if (!FindIndexRooms(film.holdingFd, film.holdingBytes, &film.index))
        film.index = HoldingIndex{};
    return true;
}

// --- Finishing -------------------------------------------------------------------------------

// Notes a packet's timing as the encoder gave it (in its time base), before the holding
// container rounds it to milliseconds: each stream's packets follow one rule, checked here, by
// which the finished film gets them back exactly.
static void NoteTiming(StreamTiming* timing, const AVPacket* packet, int64_t step) {
    if (timing->packets == 0) {
        timing->firstPts = packet->pts;
        timing->firstDts = packet->dts;
        timing->duration = packet->duration;
    } else if (packet->dts != timing->firstDts + timing->packets * step ||
               (step > 1 && packet->pts != packet->dts) ||
               timing->lastDuration != timing->duration) {
        timing->irregular = true; // a short packet that was not the last, or any other break
    }
    timing->lastDuration = packet->duration;
    ++timing->packets;
}

// The exact timing of a packet read back from the holding container: the count-th of its
// stream, pts in milliseconds (msFirst for the first one).
static void RestoreTiming(const StreamTiming& timing, bool video, int64_t count, int64_t ms,
                          int64_t msFirst, AVPacket* packet) {
    if (video) {
        packet->pts = timing.firstPts +
                      llround(static_cast<double>(ms - msFirst) * film.settings.fps / 1000.0);
        packet->dts = timing.firstDts + count;
        packet->duration = timing.duration;
    } else {
        packet->pts = packet->dts = timing.firstPts + count * timing.duration;
        packet->duration = count + 1 == timing.packets ? timing.lastDuration : timing.duration;
    }
}

// Copies the finished holding file into the target's own container, an unnamed file (or one
// with a temporary name) beside the target, moov first; false with the reason, the finished
// file removed.
static bool FinishIntoContainer() {
    char folder[PATH_MAX], url[PATH_MAX], source[64];
    GetFolder(film.finalPath, folder, sizeof folder);
    film.filmFd = OpenUnnamedFile(folder);
    if (film.filmFd >= 0) {
        snprintf(url, sizeof url, "/proc/self/fd/%d", film.filmFd);
    } else if (FindFreeBesideName(film.finalPath, "finishing", film.format->extension,
                                  film.temporaryPath, sizeof film.temporaryPath)) {
        snprintf(url, sizeof url, "%s", film.temporaryPath);
    } else {
        snprintf(film.error, sizeof film.error, "cannot write beside %s: %s", film.finalPath,
                 strerror(errno));
        return false;
    }
    snprintf(source, sizeof source, "/proc/self/fd/%d", film.holdingFd);
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0); // playable while it downloads
    int result = avformat_open_input(
        &in, film.holdingNamed && access(source, R_OK) != 0 ? film.holdingPath : source, nullptr,
        nullptr);
    if (result >= 0 && in->nb_streams != 2)
        result = AVERROR_INVALIDDATA;
    if (result >= 0)
        result = avformat_alloc_output_context2(&out, nullptr, film.format->muxer, url);
    if (result >= 0)
        out->flags |= AVFMT_FLAG_BITEXACT; // as the holding container: nothing random, no date
    AVCodecContext* encoders[2] = {film.videoEncoder, film.audioEncoder};
    for (int i = 0; i < 2 && result >= 0; ++i) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        if (!stream) {
            result = AVERROR(ENOMEM);
            break;
        }
        stream->time_base = encoders[i]->time_base;
        if (i == 0)
            stream->avg_frame_rate = encoders[i]->framerate;
        result = avcodec_parameters_from_context(stream->codecpar, encoders[i]);
        // The encoder's setup as the holding container keeps it, in the form its packets now
        // have (H.264: length-prefixed, where the encoder gave start codes).
        const AVCodecParameters* held = in->streams[i]->codecpar;
        if (result >= 0 && held->extradata_size > 0) {
            av_freep(&stream->codecpar->extradata);
            stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(
                static_cast<size_t>(held->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!stream->codecpar->extradata) {
                result = AVERROR(ENOMEM);
                break;
            }
            memcpy(stream->codecpar->extradata, held->extradata,
                   static_cast<size_t>(held->extradata_size));
            stream->codecpar->extradata_size = held->extradata_size;
        }
    }
    if (result >= 0)
        result = avio_open(&out->pb, url, AVIO_FLAG_WRITE);
    if (result >= 0)
        result = avformat_write_header(out, &options);
    int64_t counts[2] = {0, 0}, msFirst[2] = {0, 0};
    while (result >= 0 && packet) {
        const int read = av_read_frame(in, packet);
        if (read == AVERROR_EOF)
            break;
        if (read < 0) {
            result = read;
            break;
        }
        const int i = packet->stream_index;
        if (i > 1)
            continue;
        const StreamTiming& timing = film.timing[i];
        const AVRational ms = in->streams[i]->time_base;
        if (counts[i] == 0)
            msFirst[i] = packet->pts;
        if (!timing.irregular && counts[i] < timing.packets && ms.num == 1 && ms.den == 1000) {
            RestoreTiming(timing, i == 0, counts[i], packet->pts, msFirst[i], packet);
            av_packet_rescale_ts(packet, encoders[i]->time_base, out->streams[i]->time_base);
        } else {
            av_packet_rescale_ts(packet, ms, out->streams[i]->time_base);
        }
        ++counts[i];
        packet->pos = -1;
        result = av_interleaved_write_frame(out, packet);
    }
    if (result >= 0)
        result = av_write_trailer(out);
    if (out && out->pb) {
        const int closed = avio_closep(&out->pb);
        result = result < 0 ? result : closed;
    }
    if (result >= 0 && film.filmFd >= 0 && fsync(film.filmFd) != 0)
        result = AVERROR(errno);
    av_dict_free(&options);
    av_packet_free(&packet);
    avformat_free_context(out);
    avformat_close_input(&in);
    if (result < 0) {
        char what[PATH_MAX + 32];
        snprintf(what, sizeof what, "cannot finish %s", film.finalPath);
        SetError(what, result);
        CloseFilm();
    }
    return result >= 0;
}

// Whether the disk has room for the film's copy into its own container, about as large as the
// holding file; false with the reason, said before any of it is written.
static bool RoomForCopy() {
    struct stat file;
    struct statvfs disk;
    if (fstat(film.holdingFd, &file) != 0 || fstatvfs(film.holdingFd, &disk) != 0)
        return true; // unknown: the copy says whether it fits
    const double needed = static_cast<double>(file.st_size);
    const double free = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
    if (free >= needed)
        return true;
    snprintf(film.error, sizeof film.error,
             "cannot finish %s: its .%s copy needs %.1f MB, the disk has %.1f MB free",
             film.finalPath, film.format->extension, needed / 1e6, free / 1e6);
    return false;
}

// Gives the finished film its name, at the target or (aside) at a free name beside it; without
// overwrite an existing file is never replaced. A film that replaces a file gets a temporary
// name first, so that the target changes in one step.
static bool PutInPlace(bool overwrite, bool aside) {
    char place[PATH_MAX];
    snprintf(place, sizeof place, "%s", film.finalPath);
    const char* extension =
        film.filmFd >= 0 || film.temporaryPath[0] ? film.format->extension : HoldingExtension();
    if (aside && !FindFreeBesideName(film.finalPath, "stopped", extension, place, sizeof place)) {
        snprintf(film.error, sizeof film.error, "cannot name the film beside %s: %s",
                 film.finalPath, strerror(errno));
        return false;
    }
    overwrite = overwrite && !aside;
    bool named = false;
    if (film.filmFd >= 0 && !overwrite) {
        named = NameUnnamedFile(film.filmFd, place);
    } else if (film.filmFd >= 0) {
        named = FindFreeBesideName(film.finalPath, "finishing", extension, film.temporaryPath,
                                   sizeof film.temporaryPath) &&
                NameUnnamedFile(film.filmFd, film.temporaryPath) &&
                Rename(film.temporaryPath, place, true);
        if (!named && film.temporaryPath[0]) {
            const int kept = errno;
            unlink(film.temporaryPath);
            errno = kept;
        }
        film.temporaryPath[0] = '\0';
    } else if (film.temporaryPath[0]) {
        named = Rename(film.temporaryPath, place, overwrite);
        if (named)
            film.temporaryPath[0] = '\0';
    } else {
        named = Rename(film.holdingPath, place, overwrite);
        film.holdingPlaced = named;
    }
    if (!named) {
        const int why = errno;
        char folder[PATH_MAX];
        GetFolder(film.finalPath, folder, sizeof folder);
        const bool folderGone = why == ENOENT && access(folder, F_OK) != 0;
        const bool holdingGone = why == ENOENT && !HoldingNameOurs();
        snprintf(film.error, sizeof film.error, "cannot put %s in place: %s", place,
                 why == EEXIST ? "it exists now (use -y to replace it)"
                 : folderGone  ? "its folder is gone"
                 : holdingGone ? "its partial film was removed while filming"
                               : strerror(why));
        return false;
    }
    snprintf(film.leftAt, sizeof film.leftAt, "%s", place);
    return true;
}

// --- Opening, closing ------------------------------------------------------------------------

bool OpenVideo(const char* path, const VideoSettings* wanted) {
    film = filmAtStart;             // the film before released all it held
    av_log_set_level(AV_LOG_ERROR); // the encoders' own statistics are not the user's business
    VideoFormatFacts facts;
    film.format = FindVideoFormat(path, wanted->lossless, &facts);
    if (!film.format)
        return false;
    film.settings = *wanted;
    film.maxSoundFrames = soundMixingRate / film.settings.fps + 2;
    if (!OpenHolding(path))
        return false;
    if (!OpenHoldingMuxer() || !OpenVideoEncoder() || !OpenAudioEncoder() ||
        !WriteHoldingHeader()) {
        AbandonVideo(false);
        return false;
    }
    for (QueuedFrame& slot : film.queue.slots) {
        slot.pixels = static_cast<uint8_t*>(
            malloc(static_cast<size_t>(film.settings.width) * film.settings.height * 4));
        slot.sound = static_cast<int16_t*>(malloc(static_cast<size_t>(film.maxSoundFrames) * 4));
        if (!slot.pixels || !slot.sound) {
            SetError("out of memory for the frame queue", 0);
            AbandonVideo(false);
            return false;
        }
    }
    film.queue.head = film.queue.count = 0;
    film.queue.finishing = film.queue.failed = false;
    film.audioPts = 0;
    film.packet = av_packet_alloc();
    try {
        film.encoder = new std::thread(RunEncoder);
    } catch (const std::exception& error) { // no thread to be had, or no memory for one
        film.encoder = nullptr;
        snprintf(film.error, sizeof film.error, "cannot start the encoding thread: %s",
                 error.what());
        AbandonVideo(false);
        return false;
    }
    return true;
}

// Stops the encoding thread once the queue is empty; true when nothing failed.
static bool StopEncoder() {
    if (!film.encoder)
        return !film.queue.failed;
    {
        std::lock_guard<std::mutex> hold(queueLock);
        film.queue.finishing = true;
    }
    queueChanged.notify_all();
    film.encoder->join();
    delete film.encoder;
    film.encoder = nullptr;
    return !film.queue.failed;
}

static void Release() {
    for (QueuedFrame& slot : film.queue.slots) {
        free(slot.pixels);
        free(slot.sound);
        slot = QueuedFrame{};
    }
    if (film.muxer) {
        // What the muxer still holds is not written: the file ends where it was flushed.
        if (film.muxer->pb) {
            av_freep(&film.muxer->pb->buffer);
            avio_context_free(&film.muxer->pb);
        }
        avformat_free_context(film.muxer);
        film.muxer = nullptr;
    }
    avcodec_free_context(&film.videoEncoder);
    avcodec_free_context(&film.audioEncoder);
    sws_freeContext(film.scaler);
    film.scaler = nullptr;
    swr_free(&film.resampler);
    if (film.soundFifo)
        av_audio_fifo_free(film.soundFifo);
    film.soundFifo = nullptr;
    av_frame_free(&film.videoFrame);
    av_frame_free(&film.audioFrame);
    av_packet_free(&film.packet);
    if (film.resampled)
        av_freep(&film.resampled[0]);
    av_freep(&film.resampled);
    film.videoStream = film.audioStream = nullptr;
}

// Closes the film copied into another container; an unnamed one goes with it, a temporary name
// is removed.
static void CloseFilm() {
    if (film.filmFd >= 0)
        close(film.filmFd);
    film.filmFd = -1;
    if (film.temporaryPath[0])
        unlink(film.temporaryPath);
    film.temporaryPath[0] = '\0';
}

// Whether the holding name is still this run's file.
static bool HoldingNameOurs() {
    struct stat named, open;
    return film.holdingNamed && lstat(film.holdingPath, &named) == 0 &&
           fstat(film.holdingFd, &open) == 0 && named.st_ino == open.st_ino &&
           named.st_dev == open.st_dev;
}

// Ends the holding file: kept under its name when keep, otherwise removed; left alone where it
// has become the film.
static void CloseHolding(bool keep) {
    if (film.holdingFd < 0)
        return;
    if (!film.holdingPlaced && HoldingNameOurs()) {
        if (keep) {
            snprintf(film.leftAt, sizeof film.leftAt, "%s", film.holdingPath);
            film.framesLeft = film.index.framesKept;
        } else {
            unlink(film.holdingPath);
        }
    }
    close(film.holdingFd);
    film.holdingFd = -1;
    film.holdingNamed = false;
}

void AbandonVideo(bool keepPartial) {
    StopEncoder();
    if (keepPartial && film.holdingNamed)
        KeepWholePieces(false);
    Release();
    CloseFilm();
    CloseHolding(keepPartial);
}

const char* VideoLeftAt() {
    return film.leftAt;
}

long long VideoFramesLeft() {
    return film.framesLeft;
}

bool CloseVideo(bool overwrite, bool aside) {
    if (!film.muxer)
        return false;
    bool done = StopEncoder() && AddSound(nullptr, 0) && EncodeSound(true) &&
                Encode(film.audioEncoder, film.audioStream, nullptr) &&
                Encode(film.videoEncoder, film.videoStream, nullptr);
    bool trailed = false;
    if (done) {
        int result = av_write_trailer(film.muxer);
        avio_flush(film.muxer->pb);
        if (result >= 0)
            result = film.muxer->pb->error;
        // On the disk before it has its name: a power cut leaves the old file or the new one.
        if (result >= 0 && fsync(film.holdingFd) != 0)
            result = AVERROR(errno);
        trailed = result >= 0;
        if (!trailed) {
            char what[PATH_MAX + 32];
            snprintf(what, sizeof what, "cannot finish %s", film.holdingPath);
            SetError(what, result);
            done = false;
        }
    }
    struct stat file;
    if (trailed && fstat(film.holdingFd, &file) == 0)
        ReadNewPieces(film.holdingFd, file.st_size, &film.index, false); // counts the last ones
    else if (film.holdingNamed)
        KeepWholePieces(!done && film.index.nextCluster > 0);
    const bool matroska = strcmp(film.format->muxer, "mp4") != 0;
    if (done && !matroska)
        done = RoomForCopy() && FinishIntoContainer();
    Release();
    done = done && PutInPlace(overwrite, aside);
    CloseFilm();
    // The holding file is kept where the film could not be finished or put in place.
    CloseHolding(!done);
    return done;
}
