/*
 * Reads a media file through the FFmpeg libraries, giving single video frames by number as packed
 * RGB pixels and the sound stream as one block of PCM. Open finds the streams, fills the two info
 * structures and hands over a finished Impl only when at least one stream is usable. Read_Frame
 * moves the demuxer and decoder held in Impl, so its cost depends on the frame read before: the
 * next frame is decoded on, another one needs a seek. Read_Sound works on a demuxer and decoder of
 * its own and leaves that position alone.
 */
#include "sys/video_file.h"

#include "sys/data_path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace sys {

namespace {

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct Codec_Deleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct Frame_Deleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct Packet_Deleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The context is owned from its allocation on, so each early return frees it. Null means no
// decoder for the codec, or one that would not open.
std::unique_ptr<AVCodecContext, Codec_Deleter> Open_Decoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    std::unique_ptr<AVCodecContext, Codec_Deleter> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return nullptr;
    // One thread: decoding does not spread over worker threads.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// Packing of one B, G, R, X pixel into the output formats.
enum class Packing { P565, P555, P24, P32, NONE };

// The 16 and 32-bit layouts must match their masks exactly; for 24 bits the masks are not looked
// at and the byte order is B, G, R.
Packing Packing_Of(const Video_Output_Format& f) {
    if (f.bit_count == 16 && f.red_mask == 0xF800 && f.green_mask == 0x07E0 &&
        f.blue_mask == 0x001F)
        return Packing::P565;
    if (f.bit_count == 16 && f.red_mask == 0x7C00 && f.green_mask == 0x03E0 &&
        f.blue_mask == 0x001F)
        return Packing::P555;
    if (f.bit_count == 24)
        return Packing::P24;
    if (f.bit_count == 32 && f.red_mask == 0xFF0000 && f.green_mask == 0xFF00 &&
        f.blue_mask == 0xFF)
        return Packing::P32;
    return Packing::NONE;
}

int16_t Clamp_S16(float v) {
    float s = v * 32767.0f;
    if (s > 32767.0f)
        return 32767;
    if (s < -32768.0f)
        return -32768;
    return int16_t(s);
}

} // namespace

struct Video_File::Impl {
    AVFormatContext* format = nullptr;
    int video_index = -1;
    int sound_index = -1;
    std::unique_ptr<AVCodecContext, Codec_Deleter> video_codec;
    std::unique_ptr<AVFrame, Frame_Deleter> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, Packet_Deleter> packet{av_packet_alloc()};
    SwsContext* sws = nullptr;
    int last_frame = -1; // index of the frame in `frame`, -1 when none
    // Set once the demuxer has no more packets and the decoder was told so; it then only gives out
    // the frames it still holds.
    bool video_draining = false;
    // Set at the end or after a decoding error. Decode_Next then refuses at once until Seek clears
    // it.
    bool video_ended = false;

    ~Impl() {
        sws_freeContext(sws);
        if (format)
            avformat_close_input(&format);
    }

    // Only valid while video_index is not -1.
    AVStream* Video() const { return format->streams[video_index]; }

    // Frame index of a decoded frame from its timestamp.
    int Index_Of(const AVFrame* f, const Video_Stream_Info& info) const {
        int64_t pts = f->best_effort_timestamp;
        // Without a timestamp the frame counts as the one after the last.
        if (pts == AV_NOPTS_VALUE)
            return last_frame + 1;
        AVStream* s = Video();
        if (s->start_time != AV_NOPTS_VALUE)
            pts -= s->start_time;
        // Length of one index step in seconds, scale / rate. Open takes both from the stream's
        // time base, so an index counts time-base ticks from the stream's start: with base 1/25
        // and start 2, timestamp 7 is index 5.
        AVRational frame_base{int(info.scale), int(info.rate)};
        return int(av_rescale_q(pts, s->time_base, frame_base));
    }

    // Decodes the next video frame into `frame`; false at the end or on an error.
    bool Decode_Next(const Video_Stream_Info& info) {
        if (video_ended)
            return false;
        // Asks the decoder for a frame first and feeds it one packet of the video stream only when
        // it wants more input (EAGAIN), since one packet need not yield exactly one frame.
        for (;;) {
            int r = avcodec_receive_frame(video_codec.get(), frame.get());
            if (r == 0) {
                last_frame = Index_Of(frame.get(), info);
                return true;
            }
            // Once draining there is nothing left to feed, so any result other than a frame ends
            // the stream.
            if (r != AVERROR(EAGAIN) || video_draining) {
                video_ended = true;
                return false;
            }
            // Feed the next packet of the video stream.
            for (;;) {
                int rr = av_read_frame(format, packet.get());
                // A read error is handled like the end of the file. The null packet makes the
                // decoder release the frames it holds back.
                if (rr < 0) {
                    video_draining = true;
                    avcodec_send_packet(video_codec.get(), nullptr);
                    break;
                }
                bool ours = packet->stream_index == video_index;
                int sent = ours ? avcodec_send_packet(video_codec.get(), packet.get()) : 0;
                // Packets of other streams are dropped here. The decoder holds its own reference
                // to what it was sent, so the packet can be reused.
                av_packet_unref(packet.get());
                if (ours) {
                    if (sent < 0 && sent != AVERROR(EAGAIN)) {
                        video_ended = true;
                        return false;
                    }
                    break;
                }
            }
        }
    }

    // The inverse of Index_Of: the index becomes a timestamp with the stream's start added back.
    // The demuxer lands at or before it, usually on a key frame, and Read_Frame decodes forward
    // from there.
    bool Seek(int n, const Video_Stream_Info& info) {
        AVStream* s = Video();
        AVRational frame_base{int(info.scale), int(info.rate)};
        int64_t ts = av_rescale_q(n, frame_base, s->time_base);
        if (s->start_time != AV_NOPTS_VALUE)
            ts += s->start_time;
        // The second try also accepts a position that is not a key frame, for files where no key
        // frame can be found.
        if (av_seek_frame(format, video_index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, video_index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return false;
        // Drops frames and references of the old position. It also ends draining; without it the
        // decoder would take no new packets.
        avcodec_flush_buffers(video_codec.get());
        last_frame = -1;
        video_draining = false;
        video_ended = false;
        return true;
    }
};

// Defaulted below the definition of Impl, so the compiler sees the whole type where it destroys
// impl.
Video_File::Video_File() = default;
Video_File::~Video_File() = default;

void Video_File::Close() {
    impl.reset();
    video_info = {};
    sound_info = {};
}

bool Video_File::Has_Video() const {
    return impl && impl->video_index >= 0;
}
bool Video_File::Has_Sound() const {
    return impl && impl->sound_index >= 0;
}

// Closes the old file first, so a failure leaves nothing open and only the error text set. The
// work is done on a local Impl, which frees everything on an early return.
bool Video_File::Open(const char* engine_name) {
    Close();
    error.clear();
    // This level applies to the whole process, not just this file.
    av_log_set_level(AV_LOG_QUIET);
    std::string host;
    if (!engine_name || !Resolve_Data_Path(engine_name, host)) {
        error = "refused file name";
        return false;
    }
    auto p = std::make_unique<Impl>();
    // Only the local file protocol: a name is never read as a URL or a device.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit prefix keeps a path with a colon in it from being taken for another protocol.
    std::string url = "file:" + host;
    int r = avformat_open_input(&p->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // On failure avformat_open_input frees the context and nulls the pointer, so Impl has nothing
    // to close.
    if (r < 0) {
        error = "cannot open file";
        return false;
    }
    if (avformat_find_stream_info(p->format, nullptr) < 0) {
        error = "cannot read stream information";
        return false;
    }
    p->video_index = av_find_best_stream(p->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    p->sound_index = av_find_best_stream(p->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // av_find_best_stream returns negative error codes; they all become the one value -1 for
    // "none".
    if (p->video_index < 0)
        p->video_index = -1;
    if (p->sound_index < 0)
        p->sound_index = -1;
    if (p->video_index >= 0) {
        AVStream* s = p->format->streams[p->video_index];
        p->video_codec = Open_Decoder(s);
        // An unusable video stream is dropped without failing Open, so the sound can still be
        // read.
        if (!p->video_codec || s->codecpar->width <= 0 || s->codecpar->height <= 0 ||
            s->time_base.num <= 0 || s->time_base.den <= 0)
            p->video_index = -1;
        else {
            video_info.width = s->codecpar->width;
            video_info.height = s->codecpar->height;
            video_info.rate = uint32_t(s->time_base.den);
            video_info.scale = uint32_t(s->time_base.num);
            // 0 stands for an unknown count. Read_Frame then has no upper limit to check and finds
            // the end by decoding.
            video_info.frame_count =
                s->nb_frames > 0 && s->nb_frames < INT32_MAX ? int(s->nb_frames) : 0;
            video_info.handler = s->codecpar->codec_tag;
        }
    }
    if (p->sound_index >= 0) {
        AVStream* s = p->format->streams[p->sound_index];
        const AVCodecParameters* c = s->codecpar;
        int channels = c->ch_layout.nb_channels;
        if (channels <= 0 || channels > 8 || c->sample_rate <= 0 || s->time_base.num <= 0)
            p->sound_index = -1;
        else {
            sound_info.channels = channels;
            sound_info.samples_per_second = c->sample_rate;
            // Only unsigned 8-bit PCM stays at 8 bits; other codecs are delivered as 16 bits. Two
            // channels at 16 bits give a block of 4 bytes, and at 22050 samples per second 88200
            // bytes per second.
            sound_info.bits_per_sample = c->codec_id == AV_CODEC_ID_PCM_U8 ? 8 : 16;
            sound_info.block_align = channels * sound_info.bits_per_sample / 8;
            sound_info.average_bytes_per_second = sound_info.block_align * c->sample_rate;
            sound_info.rate = uint32_t(s->time_base.den);
            sound_info.scale = uint32_t(s->time_base.num);
        }
    }
    if (p->video_index < 0 && p->sound_index < 0) {
        error = "no video or sound stream";
        return false;
    }
    impl = std::move(p);
    return true;
}

bool Video_File::Output_Supported(const Video_Output_Format& format) {
    return Packing_Of(format) != Packing::NONE;
}

bool Video_File::Read_Frame(int n, const Video_Output_Format& format, uint8_t* out, int pitch) {
    Packing packing = Packing_Of(format);
    if (!Has_Video() || packing == Packing::NONE || !out || n < 0 ||
        (video_info.frame_count > 0 && n >= video_info.frame_count))
        return false;
    const int bytes = format.bit_count / 8;
    // The pitch is in bytes: a 320-pixel row at 24 bits needs at least 960. Bytes past the pixels
    // of a row are left untouched.
    if (pitch < video_info.width * bytes)
        return false;
    Impl& p = *impl;
    // The frame decoded last is still in p.frame and is converted again without decoding, for
    // instance into another format.
    if (n != p.last_frame) {
        // With last_frame 4, frame 5 is decoded on, while 2 or 9 needs a seek. After Open
        // last_frame is -1, so frame 0 needs none.
        if (n != p.last_frame + 1 || p.video_ended)
            if (!p.Seek(n, video_info))
                return false;
        bool got = false;
        // Passes over the frames between the seek position and n, which later ones may be built
        // on. If no frame carries index n itself, the first one after it is taken.
        while (p.Decode_Next(video_info))
            if (p.last_frame >= n) {
                got = true;
                break;
            }
        if (!got)
            return false;
    }
    AVFrame* f = p.frame.get();
    const int w = video_info.width, h = video_info.height;
    // The buffer and the output rows are sized from the dimensions found in Open, so a frame of
    // another size is refused.
    if (f->width != w || f->height != h)
        return false;
    // Returns the old context while the parameters stay the same, else frees it and makes a new
    // one; the result must therefore replace p.sws. Source and target sizes are equal, so only the
    // pixel format changes.
    p.sws = sws_getCachedContext(p.sws, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGR0,
                                 SWS_POINT, nullptr, nullptr, nullptr);
    if (!p.sws)
        return false;
    std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 4);
    uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    if (sws_scale(p.sws, f->data, f->linesize, 0, h, planes, strides) != h)
        return false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bgr.data() + size_t(y) * size_t(w) * 4;
        uint8_t* d = out + size_t(y) * size_t(pitch);
        for (int x = 0; x < w; ++x, s += 4) {
            uint32_t b = s[0], g = s[1], r = s[2];
            switch (packing) {
            case Packing::P565: {
                // r 255, g 128, b 8 give 31 << 11 | 32 << 5 | 1 = 0xFC01, stored low byte first as
                // 01 FC whatever the host's byte order.
                uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                d[0] = uint8_t(v);
                d[1] = uint8_t(v >> 8);
                d += 2;
                break;
            }
            case Packing::P555: {
                // Green has 5 bits here and the top bit stays 0: the same colour gives 0x7E01.
                uint16_t v = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                d[0] = uint8_t(v);
                d[1] = uint8_t(v >> 8);
                d += 2;
                break;
            }
            case Packing::P24:
                d[0] = uint8_t(b);
                d[1] = uint8_t(g);
                d[2] = uint8_t(r);
                d += 3;
                break;
            case Packing::P32:
                d[0] = uint8_t(b);
                d[1] = uint8_t(g);
                d[2] = uint8_t(r);
                d[3] = 0;
                d += 4;
                break;
            case Packing::NONE:
                break;
            }
        }
    }
    return true;
}

// Decodes the whole stream into memory. On false, out is empty, never partly filled.
bool Video_File::Read_Sound(std::vector<uint8_t>& out) {
    out.clear();
    if (!Has_Sound())
        return false;
    Impl& p = *impl;
    // A separate demuxer, so reading the sound does not move the video's position.
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&format, p.format->url, nullptr, &options);
    av_dict_free(&options);
    if (r < 0)
        return false;
    // Closes the demuxer on each way out. Declared before the codec, frame and packet, it is
    // destroyed after them.
    struct Closer {
        AVFormatContext*& f;
        ~Closer() { avformat_close_input(&f); }
    } closer{format};
    // This demuxer probed the file anew, so the index found by Open is checked against its stream
    // count.
    if (avformat_find_stream_info(format, nullptr) < 0 || p.sound_index >= int(format->nb_streams))
        return false;
    auto codec = Open_Decoder(format->streams[p.sound_index]);
    if (!codec)
        return false;
    std::unique_ptr<AVFrame, Frame_Deleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, Packet_Deleter> packet(av_packet_alloc());
    const int channels = sound_info.channels;
    const bool eight = sound_info.bits_per_sample == 8;
    auto take = [&](AVFrame* f) -> bool {
        const int n = f->nb_samples;
        // A change of channel count would break the block size reported in sound_info.
        if (f->ch_layout.nb_channels != channels)
            return false;
        AVSampleFormat fmt = AVSampleFormat(f->format);
        const bool planar = av_sample_fmt_is_planar(fmt);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                // Planar formats keep one array per channel, packed ones interleave them: in
                // stereo, sample 3 of channel 1 is entry 3 of plane 1, or entry 7 of plane 0.
                const int plane = planar ? c : 0;
                const int at = planar ? i : i * channels + c;
                const uint8_t* base = f->extended_data[plane];
                if (eight) {
                    if (fmt != AV_SAMPLE_FMT_U8 && fmt != AV_SAMPLE_FMT_U8P)
                        return false;
                    out.push_back(base[at]);
                    continue;
                }
                int16_t v = 0;
                switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_U8:
                    // Unsigned 8-bit sound is silent at 128: 128 becomes 0, 0 becomes -32768 and
                    // 255 becomes 32512.
                    v = int16_t((int(base[at]) - 128) << 8);
                    break;
                case AV_SAMPLE_FMT_S16:
                    std::memcpy(&v, base + size_t(at) * 2, 2);
                    break;
                case AV_SAMPLE_FMT_S32: {
                    int32_t s;
                    std::memcpy(&s, base + size_t(at) * 4, 4);
                    // Keeps the upper 16 bits of the sample.
                    v = int16_t(s >> 16);
                    break;
                }
                case AV_SAMPLE_FMT_FLT: {
                    float s;
                    std::memcpy(&s, base + size_t(at) * 4, 4);
                    v = Clamp_S16(s);
                    break;
                }
                case AV_SAMPLE_FMT_DBL: {
                    double s;
                    std::memcpy(&s, base + size_t(at) * 8, 8);
                    v = Clamp_S16(float(s));
                    break;
                }
                default:
                    return false;
                }
                // Low byte first, independent of the host's byte order.
                out.push_back(uint8_t(v));
                out.push_back(uint8_t(uint16_t(v) >> 8));
            }
        return true;
    };
    bool ok = true;
    while (ok && av_read_frame(format, packet.get()) >= 0) {
        // A packet the decoder rejects is skipped and reading goes on; only a format that take
        // cannot convert stops the loop. All ready frames are fetched before the next packet is
        // sent.
        if (packet->stream_index == p.sound_index &&
            avcodec_send_packet(codec.get(), packet.get()) >= 0)
            while (ok && avcodec_receive_frame(codec.get(), frame.get()) == 0)
                ok = take(frame.get());
        av_packet_unref(packet.get());
    }
    if (ok) {
        // Flushes the decoder, so the samples it still holds are not lost at the end.
        avcodec_send_packet(codec.get(), nullptr);
        while (ok && avcodec_receive_frame(codec.get(), frame.get()) == 0)
            ok = take(frame.get());
    }
    if (!ok)
        out.clear();
    return ok;
}

} // namespace sys
