// Video files through FFmpeg's libraries. The frames pass through a queue of a few slots to an
// encoding thread, so the caller renders the next frame while the last one is encoded. The film
// is written to an unnamed file beside the target and linked into place when finished. Beside
// it, the same packets go into a Matroska copy in pieces (clusters) of a quarter of a second,
// each flushed as it is made, which plays whenever it is cut short: it gets its partial name
// (NAME.partial.mkv) once it holds its first piece and is removed once the film is in place. A
// process killed outright leaves nothing, or a partial film that plays.
#include "platform/video.h"

#include "platform/report.h"
#include "platform/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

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
    int filmFd = -1;               // the unnamed film; -1 where it has a temporary name instead
    char temporaryPath[PATH_MAX];  // that name, on systems that cannot name a file later
    char partialPath[PATH_MAX];    // NAME.partial.mkv beside the target
    AVFormatContext* partialMuxer; // the copy that plays when cut short; nullptr once failed
    AVPacket* partialPacket;
    int partialFd = -1;    // locked while this run owns it
    bool partialNamed;     // it has its name (at first it may be unnamed)
    int64_t partialBytes;  // all bytes written to it so far
    int64_t partialHeader; // of them, the container's header
    // What the caller and the encoding thread share, guarded by queueLock.
    FrameQueue queue;
    std::thread* encoder;
    // What the last film left to say.
    bool partialLeft; // it ended with its partial copy kept
    char error[PATH_MAX + 256];
};
static const FilmState filmAtStart = {};
static FilmState film = filmAtStart;
static std::mutex queueLock; // guards film.queue
static std::condition_variable queueChanged;

static void CopyToPartial(const AVPacket* written, const AVStream* from);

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
        av_packet_rescale_ts(film.packet, codec->time_base, stream->time_base);
        film.packet->stream_index = stream->index;
        CopyToPartial(film.packet, stream);
        result = av_interleaved_write_frame(film.muxer, film.packet);
        if (result < 0) {
            char what[PATH_MAX + 32];
            snprintf(what, sizeof what, "cannot write %s", film.finalPath);
            SetError(what, result);
            return false;
        }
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
    // aliasing far below the 16-bit floor); at the mixing rate the samples pass unchanged.
    if (swr_alloc_set_opts2(&film.resampler, &film.audioEncoder->ch_layout,
                            film.audioEncoder->sample_fmt, film.audioEncoder->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, soundMixingRate, 0, nullptr) < 0 ||
        av_opt_set(film.resampler, "resampler", "soxr", 0) < 0 ||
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

bool MakePartialVideoPath(const char* path, char* partial, size_t size) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    if (!dot || (slash && dot < slash))
        dot = path + strlen(path);
    const int length =
        snprintf(partial, size, "%.*s.partial.mkv", static_cast<int>(dot - path), path);
    return length >= 0 && static_cast<size_t>(length) < size;
}

// The folder path is in, as a path of its own.
static void GetFolder(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    snprintf(folder, size, "%.*s", slash ? static_cast<int>(slash - path) + 1 : 1,
             slash ? path : ".");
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

// Writes the partial copy's bytes to its descriptor.
static int WriteToPartial(void*, uint8_t* bytes, int size) {
    for (int done = 0; done < size;) {
        const ssize_t result =
            write(film.partialFd, bytes + done, static_cast<size_t>(size - done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return AVERROR(result < 0 ? errno : ENOSPC);
        done += static_cast<int>(result);
        film.partialBytes += result;
    }
    return size;
}

static int64_t SeekInPartial(void*, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) {
        struct stat file;
        return fstat(film.partialFd, &file) == 0 ? file.st_size : AVERROR(errno);
    }
    const off_t at = lseek(film.partialFd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Stops the partial copy; its file stays, named or not, until ClosePartial.
static void StopPartial() {
    if (!film.partialMuxer)
        return;
    if (film.partialMuxer->pb) {
        avio_flush(film.partialMuxer->pb);
        av_freep(&film.partialMuxer->pb->buffer);
        avio_context_free(&film.partialMuxer->pb);
    }
    avformat_free_context(film.partialMuxer);
    film.partialMuxer = nullptr;
    av_packet_free(&film.partialPacket);
}

// Ends the partial copy: kept when keep and it has its name, otherwise removed.
static void ClosePartial(bool keep) {
    StopPartial();
    if (film.partialFd < 0)
        return;
    film.partialLeft = film.partialNamed && keep;
    if (film.partialNamed && !keep)
        unlink(film.partialPath);
    close(film.partialFd);
    film.partialFd = -1;
    film.partialNamed = false;
}

// Writes a copy of a packet the film got to the partial copy, and names the copy once it holds
// its first whole piece. A failing copy is given up; the film goes on.
static void CopyToPartial(const AVPacket* written, const AVStream* from) {
    if (!film.partialMuxer)
        return;
    const AVStream* to = film.partialMuxer->streams[written->stream_index];
    bool good = av_packet_ref(film.partialPacket, written) == 0;
    if (good) {
        av_packet_rescale_ts(film.partialPacket, from->time_base, to->time_base);
        good = av_interleaved_write_frame(film.partialMuxer, film.partialPacket) >= 0;
    }
    // Packets are flushed as they are written: past the header, a whole piece is in the file.
    if (good && !film.partialNamed && film.partialBytes > film.partialHeader) {
        film.partialNamed = NameUnnamedFile(film.partialFd, film.partialPath);
        good = film.partialNamed;
    }
    if (!good)
        StopPartial();
}

// Removes what a run to the same target that was cut short left at the partial name; false when
// a live run owns it or something else is in the way.
static bool ClearPartialName() {
    struct stat existing;
    if (lstat(film.partialPath, &existing) != 0)
        return true;
    const int fd = S_ISREG(existing.st_mode) ? open(film.partialPath, O_RDONLY | O_CLOEXEC) : -1;
    const bool owned = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0)
        close(fd);
    if (fd < 0 || owned) {
        snprintf(film.error, sizeof film.error, "cannot write %s: %s", film.partialPath,
                 owned ? "another capture is filming to the same file"
                       : "something that is not a film is in the way");
        return false;
    }
    if (unlink(film.partialPath) != 0) {
        snprintf(film.error, sizeof film.error, "cannot remove %s: %s", film.partialPath,
                 strerror(errno));
        return false;
    }
    Report("removed %s, left by a capture that was cut short", film.partialPath);
    return true;
}

// Opens the film and its partial copy beside path, with the permissions a new file would get.
// Where the system cannot name a file later, the film has a temporary name and the copy its
// partial name from the start. Sets url to what the film's muxer opens.
static bool OpenFiles(const char* path, char* url, size_t urlSize) {
    if (strlen(path) >= sizeof film.finalPath ||
        !MakePartialVideoPath(path, film.partialPath, sizeof film.partialPath) ||
        snprintf(film.temporaryPath, sizeof film.temporaryPath, "%s.XXXXXX", path) >=
            static_cast<int>(sizeof film.temporaryPath)) {
        snprintf(film.error, sizeof film.error, "%s: the name is too long", path);
        return false;
    }
    strcpy(film.finalPath, path);
    film.temporaryPath[0] = '\0';
    if (!ClearPartialName())
        return false;
    char folder[PATH_MAX];
    GetFolder(path, folder, sizeof folder);
    film.filmFd = OpenUnnamedFile(folder);
    if (film.filmFd >= 0) {
        snprintf(url, urlSize, "/proc/self/fd/%d", film.filmFd);
        film.partialFd = OpenUnnamedFile(folder);
    } else {
        snprintf(film.temporaryPath, sizeof film.temporaryPath, "%s.XXXXXX", path);
        const int fd = mkstemp(film.temporaryPath);
        if (fd < 0) {
            snprintf(film.error, sizeof film.error, "cannot write beside %s: %s", path,
                     strerror(errno));
            film.temporaryPath[0] = '\0';
            return false;
        }
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        close(fd);
        snprintf(url, urlSize, "%s", film.temporaryPath);
        film.partialFd = -1;
    }
    film.partialNamed = film.partialFd < 0;
    if (film.partialFd < 0)
        film.partialFd = open(film.partialPath, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (film.partialFd < 0) {
        snprintf(film.error, sizeof film.error, "cannot write beside %s: %s", path,
                 strerror(errno));
        return false;
    }
    film.partialLeft = false;
    flock(film.partialFd,
          LOCK_EX | LOCK_NB); // tells a second run to the same target this one lives
    film.partialBytes = film.partialHeader = 0;
    return true;
}

// Starts the partial copy: the film's streams, in Matroska, a piece at most a quarter of a
// second. Without it the film is still made; false only when its file cannot be written at all.
static bool OpenPartial() {
    if (avformat_alloc_output_context2(&film.partialMuxer, nullptr, "matroska", nullptr) < 0)
        return false;
    for (const AVStream* from : {film.videoStream, film.audioStream}) {
        AVStream* to = avformat_new_stream(film.partialMuxer, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            return false;
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
    }
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(fileBufferBytes));
    film.partialMuxer->pb = buffer ? avio_alloc_context(buffer, fileBufferBytes, 1, nullptr,
                                                        nullptr, WriteToPartial, SeekInPartial)
                                   : nullptr;
    if (!film.partialMuxer->pb) {
        av_free(buffer);
        return false;
    }
    film.partialMuxer->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    film.partialMuxer->flush_packets = 1;
    film.partialPacket = av_packet_alloc();
    AVDictionary* options = nullptr;
    char piece[32];
    snprintf(piece, sizeof piece, "%d", pieceMilliseconds);
    av_dict_set(&options, "cluster_time_limit", piece, 0);
    const int result = avformat_write_header(film.partialMuxer, &options);
    av_dict_free(&options);
    if (result < 0 || !film.partialPacket)
        return false;
    avio_flush(film.partialMuxer->pb);
    film.partialHeader = film.partialBytes;
    return true;
}

bool OpenVideo(const char* path, const VideoSettings* wanted) {
    film = filmAtStart;             // the film before released all it held
    av_log_set_level(AV_LOG_ERROR); // the encoders' own statistics are not the user's business
    VideoFormatFacts facts;
    film.format = FindVideoFormat(path, wanted->lossless, &facts);
    if (!film.format)
        return false;
    film.settings = *wanted;
    film.maxSoundFrames = soundMixingRate / film.settings.fps + 2;
    char url[PATH_MAX];
    if (!OpenFiles(path, url, sizeof url))
        return false;
    int result = avformat_alloc_output_context2(&film.muxer, nullptr, film.format->muxer, url);
    if (result < 0 || !OpenVideoEncoder() || !OpenAudioEncoder()) {
        if (result < 0)
            SetError("cannot start the container", result);
        AbandonVideo(false);
        return false;
    }
    if (!OpenPartial())
        StopPartial();
    result = avio_open(&film.muxer->pb, url, AVIO_FLAG_WRITE);
    AVDictionary* options = nullptr;
    if (strcmp(film.format->muxer, "mp4") == 0)
        av_dict_set(&options, "movflags", "+faststart", 0); // playable while it downloads
    if (result >= 0)
        result = avformat_write_header(film.muxer, &options);
    av_dict_free(&options);
    if (result < 0) {
        char what[PATH_MAX + 32];
        snprintf(what, sizeof what, "cannot write %s", path);
        SetError(what, result);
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
    film.encoder = new std::thread(RunEncoder);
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
    StopPartial();
    if (film.muxer) {
        if (film.muxer->pb)
            avio_closep(&film.muxer->pb);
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

// Closes the film's file; an unnamed one goes with it, a temporary name is removed.
static void CloseFilm() {
    if (film.filmFd >= 0)
        close(film.filmFd);
    film.filmFd = -1;
    if (film.temporaryPath[0])
        unlink(film.temporaryPath);
    film.temporaryPath[0] = '\0';
}

void AbandonVideo(bool keepPartial) {
    StopEncoder();
    Release();
    CloseFilm();
    ClosePartial(keepPartial);
}

bool PartialVideoLeft() {
    return film.partialLeft;
}

// Gives the finished film its name; without overwrite an existing file is never replaced. The
// unnamed film is linked to a temporary name first where it replaces a file, so that the
// target changes in one step.
static bool PutInPlace(bool overwrite) {
    bool named = film.temporaryPath[0] != '\0';
    if (film.filmFd >= 0 && !overwrite) {
        named = NameUnnamedFile(film.filmFd, film.finalPath);
        if (named)
            return true;
    } else if (film.filmFd >= 0) {
        for (int attempt = 0; attempt < 100 && !named; ++attempt) {
            snprintf(film.temporaryPath, sizeof film.temporaryPath, "%.*s.%06ld", PATH_MAX - 16,
                     film.finalPath, random() % 1000000);
            named = NameUnnamedFile(film.filmFd, film.temporaryPath);
            if (!named && errno != EEXIST)
                break;
        }
        if (!named)
            film.temporaryPath[0] = '\0';
    }
    int result = -1;
    if (named) {
        result = overwrite ? rename(film.temporaryPath, film.finalPath)
                           : renameat2(AT_FDCWD, film.temporaryPath, AT_FDCWD, film.finalPath,
                                       RENAME_NOREPLACE);
        if (result != 0 && !overwrite && errno == EINVAL) {
            // A file system without that kind of rename: a hard link is as careful.
            result = link(film.temporaryPath, film.finalPath);
            if (result == 0)
                unlink(film.temporaryPath);
        }
        if (result == 0)
            film.temporaryPath[0] = '\0';
    }
    if (result != 0) {
        snprintf(film.error, sizeof film.error, "cannot put %s in place: %s", film.finalPath,
                 errno == EEXIST ? "it exists now (use -y to replace it)" : strerror(errno));
        return false;
    }
    return true;
}

bool CloseVideo(bool overwrite) {
    if (!film.muxer)
        return false;
    bool done = StopEncoder() && AddSound(nullptr, 0) && EncodeSound(true) &&
                Encode(film.audioEncoder, film.audioStream, nullptr) &&
                Encode(film.videoEncoder, film.videoStream, nullptr);
    if (done) {
        const int result = av_write_trailer(film.muxer);
        const int closed = avio_closep(&film.muxer->pb);
        // On the disk before it has its name: a power cut leaves the old file or the new one.
        const bool synced = film.filmFd >= 0 ? fsync(film.filmFd) == 0 : true;
        if (result < 0 || closed < 0 || !synced) {
            char what[PATH_MAX + 32];
            snprintf(what, sizeof what, "cannot finish %s", film.finalPath);
            SetError(what, result < 0 ? result : closed < 0 ? closed : AVERROR(errno));
            done = false;
        }
    }
    Release();
    done = done && PutInPlace(overwrite);
    CloseFilm();
    // The partial copy is kept where the film could not be finished or put in place.
    ClosePartial(!done);
    return done;
}
