/*
 * Opens the image track of a movie with libavformat, records every frame's presentation time in
 * one pass over the packets, picks a frame rate, and decodes any frame by index into bottom-up A,
 * B, G, R pixels through libswscale. open runs openInput, indexFrames, chooseRate and openDecoder
 * in that order, and readFrame relies on all four having succeeded. readFrame either carries on
 * decoding from position_ or seeks with seekToKey, then pulls frames with nextFrame, matches each
 * one's timestamp to an index in framePts_, and passes the match to convert. frame_ together with
 * cached_ lets the same index be converted again without decoding.
 */
#include "mvMovieReader.h"

#include <movie/movie.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Turns a negative library error code into readable text with av_strerror, for the messages handed
// to fail.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, text, sizeof text);
    return text;
}

// The libraries' own chatter stays off the error stream: failures are
// reported through mvGetErrno. QV_VERBOSE lets it through.
void quietLibraries()
{
    // call_once makes the log level change happen once per process, even when readers are opened
    // from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        const char *verbose = std::getenv("QV_VERBOSE");
        // An unset QV_VERBOSE, or one equal to "0", keeps the libraries quiet; any other value
        // lets them log.
        bool wanted = verbose != nullptr && std::strcmp(verbose, "0") != 0;
        // Only the default INFO level is lowered, so a level set elsewhere in the program is left
        // as it is.
        if (!wanted && av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_QUIET);
    });
}

// The image stream worth showing: video with a decoder and a size, not a
// cover picture.
int findImageStream(AVFormatContext *format)
{
    // The first stream in container order that passes all four tests wins. Checking for a decoder
    // here means openDecoder later gets a non-null codec.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *st = format->streams[i];
        const AVCodecParameters *p = st->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            p->width > 0 && p->height > 0 &&
            avcodec_find_decoder(p->codec_id) != nullptr)
            return (int)i;
    }
    return -1;
}

// Maps the YUVJ formats, which stand for full-range YUV, to their plain YUV twins and sets full;
// any other format comes back unchanged with full false. Example: YUVJ420P gives YUV420P with full
// true.
AVPixelFormat withoutFullRange(AVPixelFormat format, bool &full)
{
    full = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: full = false; return format;
    }
}

} // namespace

// Each of these release calls accepts null, so a reader whose open stopped part-way is torn down
// the same way as a fully opened one.
mvMovieReader::~mvMovieReader()
{
    sws_freeContext(scaler_);
    av_free(scratch_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
}

// Records the error for the caller and returns false, so each failing step can end with return
// fail(...).
bool mvMovieReader::fail(int number, std::string text)
{
    errorNumber = number;
    errorText = std::move(text);
    return false;
}

// Shared by open and isMovie; on success format_ is open and stream_ names the image track, but
// nothing is indexed or decoded yet.
bool mvMovieReader::openInput(const char *filename)
{
    quietLibraries();
    filename_ = filename;
    int code = avformat_open_input(&format_, filename, nullptr, nullptr);
    if (code < 0) {
        // Errors meaning the path itself cannot be reached give MV_ERR_FILE; any other open
        // failure means the content was not recognised and gives MV_ERR_FORMAT.
        bool missing = code == AVERROR(ENOENT) || code == AVERROR(EACCES) ||
                       code == AVERROR(EISDIR);
        if (missing)
            return fail(MV_ERR_FILE, "cannot open '" + filename_ + "': " + avError(code));
        return fail(MV_ERR_FORMAT, "'" + filename_ + "' is not a movie: " + avError(code));
    }
    // A container guess the libraries themselves doubt (random bytes may look
    // faintly like some format) is no movie.
    if (format_->probe_score <= AVPROBE_SCORE_RETRY)
        return fail(MV_ERR_FORMAT, "'" + filename_ + "' is not a movie: it looks only faintly like " +
                                       format_->iformat->name);
    // A text file with a terminal-art name is no movie.
    if (std::strcmp(format_->iformat->name, "tty") == 0)
        return fail(MV_ERR_FORMAT, "'" + filename_ + "' is not a movie: text");
    // The header's stream list is tried first, and the slower avformat_find_stream_info runs only
    // when that finds no image track.
    stream_ = findImageStream(format_);
    if (stream_ < 0) {
        // Some containers tell their streams only once packets are read.
        code = avformat_find_stream_info(format_, nullptr);
        if (code < 0)
            return fail(MV_ERR_FORMAT, "'" + filename_ + "' is not a movie: " +
                                           avError(code));
        stream_ = findImageStream(format_);
    }
    if (stream_ < 0)
        return fail(MV_ERR_TRACK, "'" + filename_ + "' has no image track");
    const AVCodecParameters *p = format_->streams[stream_]->codecpar;
    // Frames wider or taller than 16384 are refused as MV_ERR_FORMAT.
    if (p->width > 16384 || p->height > 16384)
        return fail(MV_ERR_FORMAT, "'" + filename_ + "' has frames of " +
                                       std::to_string(p->width) + " x " +
                                       std::to_string(p->height));
    return true;
}

bool mvMovieReader::isMovie(const char *filename, int &errorNumber,
                            std::string &errorText)
{
    // A throwaway reader: its destructor closes the input on return, and only the error fields are
    // copied out.
    mvMovieReader reader;
    if (reader.openInput(filename))
        return true;
    errorNumber = reader.errorNumber;
    errorText = reader.errorText;
    return false;
}

bool mvMovieReader::open(const char *filename)
{
    if (!openInput(filename))
        return false;
    // Discarding the other streams keeps their packets out of later reads; the stream_index checks
    // in indexFrames and nextFrame still filter what arrives.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if ((int)i != stream_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters *p = format_->streams[stream_]->codecpar;
    // These container sizes are also the output size convert scales every decoded frame to.
    width_ = p->width;
    height_ = p->height;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr)
        return fail(MV_ERR_READ, "no memory for reading '" + filename_ + "'");
    // indexFrames reads through to the end of the file, and positioned_ is still false, so the
    // first readFrame always seeks.
    if (!indexFrames())
        return false;
    chooseRate();
    return openDecoder();
}

// One pass over the packets (no decoding) gives every frame's time and the
// key frames.
bool mvMovieReader::indexFrames()
{
    // Packets are collected first and judged afterwards, because the first packet's byte position
    // and the counting decision both need the whole list.
    struct Seen {
        int64_t pts, dts, pos;
        bool key, shown;
    };
    std::vector<Seen> seen;
    int code;
    while ((code = av_read_frame(format_, packet_)) >= 0) {
        if (packet_->stream_index == stream_)
            seen.push_back({packet_->pts, packet_->dts, packet_->pos,
                            (packet_->flags & AV_PKT_FLAG_KEY) != 0,
                            !(packet_->flags & AV_PKT_FLAG_DISCARD)});
        av_packet_unref(packet_);
    }
    // A read error after at least one packet of the track is treated like the end of the file; it
    // fails only when nothing was read.
    if (code != AVERROR_EOF && seen.empty())
        return fail(MV_ERR_READ,
                    "cannot read '" + filename_ + "': " + avError(code));

    for (const Seen &s : seen) {
        // Presentation time is preferred, with decoding time as the fallback; a packet with
        // neither switches the whole track to counting.
        int64_t t = s.pts != AV_NOPTS_VALUE ? s.pts : s.dts;
        if (t == AV_NOPTS_VALUE)
            counting_ = true;
        // Packets flagged for discard are not frames of the track but can still be recorded as key
        // frames.
        if (s.shown)
            framePts_.push_back(t);
        if (s.key)
            keys_.push_back({t});
    }
    if (framePts_.empty())
        return fail(MV_ERR_READ, "'" + filename_ + "' has no frames");
    std::sort(framePts_.begin(), framePts_.end());
    // Duplicate times cannot be mapped to a single index, so counting is used instead. Example:
    // times 0, 1, 1, 2 become indices 0, 1, 2, 3.
    if (std::adjacent_find(framePts_.begin(), framePts_.end()) != framePts_.end())
        counting_ = true;
    if (counting_) {
        // Frames without times are counted from the start, which is the
        // only place to seek to.
        for (size_t i = 0; i < framePts_.size(); ++i)
            framePts_[i] = (int64_t)i;
        // A single key at 0; keyPos_ may be -1 when the container gives no byte position, in which
        // case seekToKey seeks by time to the start.
        keys_.assign(1, Key{0});
        keyPos_ = seen.front().pos;
        return true;
    }
    // Ensures a key at or before the first frame, so the lookup in readFrame always has a key to
    // fall back to. Example: frames from 0 with the first key at 3 gain a key at 0.
    if (keys_.empty() || keys_.front().pts > framePts_.front())
        keys_.insert(keys_.begin(), Key{framePts_.front()});
    // Keys arrive in decoding order; a stable sort by presentation time keeps the upper_bound in
    // readFrame valid.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key &a, const Key &b) { return a.pts < b.pts; });
    return true;
}

// Evenly spaced frames give the rate exactly; otherwise the container's
// own figures, the libraries' guess of the base rate first.
void mvMovieReader::chooseRate()
{
    const AVStream *st = format_->streams[stream_];
    AVRational base = st->time_base;
    int64_t step = 0;
    // The exact rate needs real times, at least two frames and a usable time base.
    bool even = !counting_ && framePts_.size() >= 2 && base.num > 0 && base.den > 0;
    for (size_t i = 1; even && i < framePts_.size(); ++i) {
        int64_t d = framePts_[i] - framePts_[i - 1];
        if (step == 0)
            step = d;
        // Every gap must be positive and equal to the first one.
        even = d == step && d > 0;
    }
    int num = 0, den = 1;
    AVRational avg = st->avg_frame_rate, real = st->r_frame_rate;
    bool avgOk = avg.num > 0 && avg.den > 0, realOk = real.num > 0 && real.den > 0;
    // One step of time base num/den lasts num*step/den seconds, so the rate is den/(num*step).
    // Example: base 1/90000 with step 3750 gives 90000/3750, reduced to 24/1. If av_reduce cannot
    // reduce it exactly, the container's figures are used instead.
    if (even &&
        av_reduce(&num, &den, base.den, (int64_t)base.num * step, INT32_MAX)) {
        rateNum_ = num;
        rateDen_ = den;
        return;
    }
    // 25/1 is kept when neither container figure is usable.
    AVRational rate{25, 1};
    // r_frame_rate is taken when the average is missing or within 1% of it; otherwise the average
    // wins. Example: 30000/1001 against 29.97 agrees, so 30000/1001 is kept.
    if (realOk && (!avgOk || std::abs(av_q2d(real) / av_q2d(avg) - 1.0) < 0.01))
        rate = real;
    else if (avgOk)
        rate = avg;
    else if (realOk)
        rate = real;
    av_reduce(&num, &den, rate.num, rate.den, INT32_MAX);
    rateNum_ = num;
    rateDen_ = den;
}

bool mvMovieReader::openDecoder()
{
    const AVStream *st = format_->streams[stream_];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoder_ = avcodec_alloc_context3(codec);
    if (decoder_ == nullptr)
        return fail(MV_ERR_READ, "no memory for a decoder");
    int code = avcodec_parameters_to_context(decoder_, st->codecpar);
    if (code >= 0) {
        // With pkt_timebase set, best_effort_timestamp comes out in the stream's time base, the
        // same units as framePts_.
        decoder_->pkt_timebase = st->time_base;
        decoder_->thread_count = 0; // as many as the machine has
        // Both frame and slice threading are allowed; the decoder uses whichever the codec
        // supports.
        decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        code = avcodec_open2(decoder_, codec, nullptr);
    }
    if (code < 0)
        return fail(MV_ERR_READ, "cannot decode the images of '" + filename_ +
                                     "': " + avError(code));
    return true;
}

// Position of the first recorded time not below pts; it equals length() past the last frame, so
// callers must check for an exact match.
long long mvMovieReader::indexOfPts(int64_t pts) const
{
    return std::lower_bound(framePts_.begin(), framePts_.end(), pts) -
           framePts_.begin();
}

bool mvMovieReader::seekToKey(size_t key)
{
    int code;
    if (counting_) {
        // When counting, the seek goes back to the first packet, by byte position when known and
        // otherwise by time to the start; key is not used.
        code = keyPos_ >= 0
                   ? avformat_seek_file(format_, stream_, keyPos_, keyPos_,
                                        keyPos_, AVSEEK_FLAG_BYTE)
                   : avformat_seek_file(format_, stream_, INT64_MIN, 0, 0, 0);
    } else {
        // Key frames are indexed by presentation time (Matroska) or by
        // decoding time, which is no later: either way the seek lands on
        // this key frame or an earlier one.
        int64_t t = keys_[key].pts;
        // A range with no lower bound and t as the upper bound asks for a position at or before t;
        // av_seek_frame backwards is the fallback.
        code = avformat_seek_file(format_, stream_, INT64_MIN, t, t, 0);
        if (code < 0)
            code = av_seek_frame(format_, stream_, t, AVSEEK_FLAG_BACKWARD);
    }
    if (code < 0)
        return fail(MV_ERR_READ, "cannot seek in '" + filename_ + "': " +
                                     avError(code));
    // Flushing drops frames decoded before the seek. The reset state marks the decoder's place as
    // unknown, so the next frame delivered sets position_ afresh.
    avcodec_flush_buffers(decoder_);
    demuxEnded_ = decoderEnded_ = false;
    positioned_ = true;
    position_ = -1;
    cached_ = -1;
    // counted_ starts over because a counting seek always returns to the first frame.
    counted_ = 0;
    ++seeks_;
    return true;
}

int mvMovieReader::nextFrame()
{
    // frame_ is about to be overwritten, so it no longer holds the cached index.
    cached_ = -1;
    for (;;) {
        int code = avcodec_receive_frame(decoder_, frame_);
        if (code == 0) {
            ++decoded_;
            return 0;
        }
        if (code == AVERROR_EOF) {
            decoderEnded_ = true;
            return 1;
        }
        if (code != AVERROR(EAGAIN)) {
            fail(MV_ERR_READ, "cannot decode '" + filename_ + "': " + avError(code));
            return -1;
        }
        // The drain packet has already been sent, so a decoder still asking for input has nothing
        // more to give.
        if (demuxEnded_) {
            decoderEnded_ = true;
            return 1;
        }
        code = av_read_frame(format_, packet_);
        if (code < 0) {
            // The end, or a file cut short: the decoder gives what it holds.
            demuxEnded_ = true;
            // A null packet puts the decoder into draining mode: it returns the frames it still
            // holds and then reports EOF.
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_)
            avcodec_send_packet(decoder_, packet_); // a damaged packet is skipped
        av_packet_unref(packet_);
    }
}

bool mvMovieReader::readFrame(long long index, unsigned char *out)
{
    // Out-of-range indices fail with MV_ERR_INDEX, which also covers an empty track.
    if (index < 0 || index >= length())
        return fail(MV_ERR_INDEX, "frame " + std::to_string(index) +
                                      " outside the track of " +
                                      std::to_string(length()) + " frames");
    // Asking for the frame just delivered converts frame_ again without decoding.
    if (index == cached_)
        return convert(frame_, out);

    // The key frame at or before the frame; the decoder goes on from where
    // it is unless it is past the frame or that key frame lies ahead.
    const int64_t target = framePts_[(size_t)index];
    // upper_bound minus one gives the last key at or before the target. Example: keys at 0, 48, 96
    // and target 50 give upper_bound 2, so key 1 at 48.
    size_t key = std::upper_bound(keys_.begin(), keys_.end(), target,
                                  [](int64_t t, const Key &k) { return t < k.pts; }) -
                 keys_.begin();
    key = key > 0 ? key - 1 : 0;
    long long keyIndex = counting_ ? 0 : indexOfPts(keys_[key].pts);
    // A seek is needed when the decoder has no place or has ended, when the frame is at or behind
    // the last one delivered, or when its key frame lies past the next frame. Example: position_
    // 10 and key index 192 for index 200 seeks; index 12 with key index 0 decodes on.
    bool seek = !positioned_ || decoderEnded_ || index <= position_ ||
                keyIndex > position_ + 1;

    // The first attempt reuses the decoder's place when no seek is needed; a miss turns on seeking
    // to the same key, and each later overshoot or end steps back one key, failing once key 0 is
    // passed or no frame was overshot.
    for (;;) {
        if (seek && !seekToKey(key))
            return false;
        bool overshot = false, ended = false;
        for (;;) {
            int got = nextFrame();
            if (got < 0)
                return false;
            if (got > 0) {
                ended = true;
                break;
            }
            int64_t pts = frame_->best_effort_timestamp;
            long long at;
            // When counting, frames are numbered in decoding-output order from the last seek.
            if (counting_)
                at = counted_++;
            else if (pts == AV_NOPTS_VALUE)
                at = position_ + 1;
            else {
                at = indexOfPts(pts);
                // A time that is not in the index is skipped, unless it is already past the
                // target.
                if (at >= length() || framePts_[(size_t)at] != pts) {
                    // Not a frame of the track (cut by an edit list).
                    if (pts > target) {
                        overshot = true;
                        break;
                    }
                    continue;
                }
            }
            position_ = at;
            // Frames before the target are decoded only to move the decoder forward.
            if (at < index)
                continue;
            // The target was passed without appearing, so the outer loop tries again from an
            // earlier key.
            if (at > index) {
                overshot = true;
                break;
            }
            cached_ = at;
            return convert(frame_, out);
        }
        // Decoding from this key frame missed the frame: an earlier one,
        // or the same once more if the decoder was not put there.
        if (!seek)
            seek = true;
        else if ((overshot || ended) && key > 0)
            --key;
        else
            return fail(MV_ERR_READ, "frame " + std::to_string(index) + " of '" +
                                         filename_ + "' cannot be decoded");
    }
}

bool mvMovieReader::convert(const AVFrame *frame, unsigned char *out)
{
    bool full = false;
    AVPixelFormat format = withoutFullRange((AVPixelFormat)frame->format, full);
    // Full range comes either from a YUVJ format or from the frame's own range flag.
    full = full || frame->color_range == AVCOL_RANGE_JPEG;
    int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT
                                                           : (int)frame->colorspace;
    // The scaler is rebuilt only when the input format, size, range or colour space changes;
    // otherwise it is reused across frames.
    if (scaler_ == nullptr || format != scalerFormat_ ||
        frame->width != scalerWidth_ || frame->height != scalerHeight_ ||
        full != scalerFull_ || space != scalerSpace_) {
        sws_freeContext(scaler_);
        // Every frame is scaled to width_ by height_, the container's size, so a frame of another
        // size is stretched to fit.
        scaler_ = sws_getContext(frame->width, frame->height, format, width_,
                                 height_, AV_PIX_FMT_ABGR, SWS_BICUBIC, nullptr,
                                 nullptr, nullptr);
        if (scaler_ == nullptr)
            return fail(MV_ERR_READ, "cannot convert the images of '" +
                                         filename_ + "'");
        // Output is full range with brightness 0 and contrast and saturation 1 << 16, which is 1.0
        // in 16.16 fixed point.
        sws_setColorspaceDetails(scaler_, sws_getCoefficients(space), full ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        scalerFormat_ = format;
        scalerWidth_ = frame->width;
        scalerHeight_ = frame->height;
        scalerFull_ = full;
        scalerSpace_ = space;
    }
    const int stride = width_ * 4;
    // Starting at the last row with a negative stride makes the scaler write the image bottom row
    // first.
    uint8_t *lastRow = out + (size_t)(height_ - 1) * (size_t)stride;
    // The direct path needs 16-byte alignment of both the last row's address and the stride.
    // Example: width 100 gives a stride of 400, a multiple of 16, so only the buffer's address
    // decides.
    if (((uintptr_t)lastRow % 16) == 0 && stride % 16 == 0) {
        // Written bottom row first straight into the caller's buffer.
        int negative = -stride;
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height,
                  &lastRow, &negative);
        return true;
    }
    // Example: width 30 gives a stride of 120, padded to 128.
    int alignedStride = FFALIGN(stride, 16);
    if (scratch_ == nullptr) {
        // Allocated once; its size depends only on width_ and height_, which do not change after
        // open.
        scratch_ = (uint8_t *)av_malloc((size_t)alignedStride * (size_t)height_);
        if (scratch_ == nullptr)
            return fail(MV_ERR_READ, "no memory for a frame");
    }
    sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height,
              &scratch_, &alignedStride);
    // Row y of the scratch buffer goes to row height_ - 1 - y of out, which flips the image and
    // drops the padding.
    for (int y = 0; y < height_; ++y)
        std::memcpy(out + (size_t)(height_ - 1 - y) * (size_t)stride,
                    scratch_ + (size_t)y * (size_t)alignedStride, (size_t)stride);
    return true;
}
