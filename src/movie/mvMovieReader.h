// Reads the image track of a movie through libavformat and libavcodec:
// the frames' presentation times are indexed once on opening, so a frame
// is found by its index exactly; the decoder keeps its place, so frames
// read in order are decoded once each, and a jump seeks to the key frame
// at or before the frame and decodes forward from there.
// One reader is used by one thread at a time.
#ifndef QV_MV_MOVIE_READER_H
#define QV_MV_MOVIE_READER_H

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

class mvMovieReader {
  public:
    mvMovieReader() = default;
    mvMovieReader(const mvMovieReader &) = delete;
    mvMovieReader &operator=(const mvMovieReader &) = delete;
    ~mvMovieReader();

    // Opens the file and indexes its image track; on failure errorNumber
    // and errorText tell why.
    bool open(const char *filename);
    // The quick test: the file opens and has an image track (no index).
    static bool isMovie(const char *filename, int &errorNumber,
                        std::string &errorText);

    int width() const { return width_; }
    int height() const { return height_; }
    long long length() const { return (long long)framePts_.size(); }
    long long rateNum() const { return rateNum_; }
    long long rateDen() const { return rateDen_; }

    // Frame index as width * height pixels A, B, G, R, bottom row first.
    bool readFrame(long long index, unsigned char *out);

    // Frames the decoder has delivered since opening (for tests and tuning).
    long long decodedFrames() const { return decoded_; }
    long long seeks() const { return seeks_; }

    int errorNumber = 0;
    std::string errorText;

  private:
    bool openInput(const char *filename);
    bool fail(int number, std::string text);
    bool indexFrames();
    void chooseRate();
    bool openDecoder();
    bool seekToKey(size_t key);
    // Next frame out of the decoder; 0 done, 1 end of stream, -1 error.
    int nextFrame();
    long long indexOfPts(int64_t pts) const;
    bool convert(const AVFrame *frame, unsigned char *out);

    std::string filename_;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *decoder_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;  // the frame last delivered
    SwsContext *scaler_ = nullptr;
    int scalerFormat_ = -1, scalerWidth_ = 0, scalerHeight_ = 0, scalerSpace_ = 0;
    bool scalerFull_ = false;
    uint8_t *scratch_ = nullptr; // aligned rows when the caller's are not
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    long long rateNum_ = 0, rateDen_ = 1;

    std::vector<int64_t> framePts_; // presentation times, sorted
    struct Key {
        int64_t pts;
    };
    std::vector<Key> keys_;         // key frames by presentation time
    bool counting_ = false;         // no times: frames are counted from the start
    int64_t keyPos_ = -1;           // where the first frame is, when counting

    bool positioned_ = false;       // the decoder goes on in order from position_
    long long position_ = -1;       // index of the frame last delivered
    long long cached_ = -1;         // index of the frame in frame_, -1 when none
    long long counted_ = 0;
    bool demuxEnded_ = false, decoderEnded_ = false;
    long long decoded_ = 0, seeks_ = 0;
};

#endif
