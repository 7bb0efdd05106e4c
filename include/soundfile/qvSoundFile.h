// Reading sound files through libsndfile (WAVE, AIFF, AU, IRCAM, CAF,
// W64, RF64, FLAC, Ogg Vorbis, Opus, MP3 and the rest it knows), delivered
// as interleaved frames in a chosen ("virtual") sample format, channel
// count and rate. Fewer channels than the file's are equal parts of all of
// them; more repeat a mono file's channel and are silent beyond the file's
// otherwise. A rate other than the file's is reached through soxr.
//
// Frame numbers given to seekFrame and counts returned by readFrames are
// in virtual frames (frames at the virtual rate). Every failure is
// recorded for dmGetError (number and text).
//
// Ogg Vorbis and Opus, whose seeking in libsndfile lands near but not on
// the frame asked for, are decoded whole into memory at opening (floats).
// Seeking and reading float frames of all the file's channels at its own
// rate allocate nothing (the real-time reader relies on it).
#ifndef QV_SOUND_FILE_H
#define QV_SOUND_FILE_H

#include <vector>

struct sf_private_tag;
struct soxr;

class qvSoundFile {
  public:
    // What open and setVirtualRate take: more channels, other file rates
    // or a larger change of rate are refused.
    static constexpr int kMaxChannels = 256;
    static constexpr double kMinRate = 1.0;
    static constexpr double kMaxRate = 10000000.0;
    static constexpr double kMaxRateRatio = 100000.0;
    // The media error number of a file that opens but whose header claims
    // what cannot be read (the text says what).
    static constexpr int kRefused = 1000;

    enum SampleFormat {
        FLOAT32, // floats in -1 ... 1
        INT16    // signed 16-bit integers
    };
    enum Quality {
        QUICK, // soxr's quick cubic interpolation
        HIGH   // soxr's high quality (the default)
    };

    // Opens a sound file for reading; none (error recorded) when it is not
    // a sound file the library knows.
    static qvSoundFile *open(const char *path);
    ~qvSoundFile();

    // Of the file itself.
    long long getFrameCount() const { return frameCount; }
    double getRate() const { return rate; }
    int getChannels() const { return channels; }

    // The delivery; each answers 0 on success, -1 on failure.
    int setVirtualSampleFormat(SampleFormat format);
    // Mixes or spreads channels as said above.
    int setVirtualChannels(int n);
    int setVirtualRate(double rate, Quality quality = HIGH);

    SampleFormat getVirtualSampleFormat() const { return format; }
    int getVirtualChannels() const { return vchannels; }
    double getVirtualRate() const { return vrate; }
    // Frames delivered from start to end at the virtual rate.
    long long getVirtualFrameCount() const;
    // Size in bytes of one delivered frame.
    int getVirtualFrameSize() const;

    // Positions the next read at a virtual frame; answers the frame, or -1.
    long long seekFrame(long long frame);
    // Reads up to count frames into buffer; answers the frames delivered
    // (fewer only at the end of the file), or -1 on failure.
    long long readFrames(void *buffer, long long count);

  private:
    qvSoundFile() = default;
    qvSoundFile(const qvSoundFile &) = delete;
    qvSoundFile &operator=(const qvSoundFile &) = delete;

    bool resampling() const { return resampler != nullptr; }
    bool inMemory() const { return !memory.empty(); }
    bool decodeIntoMemory(const char *path);
    int seekSource(long long fileFrame);
    long long readSource(float *out, long long count);
    long long readMixed(float *out, long long count);
    long long readResampled(float *out, long long count);
    void dropResampler();

    sf_private_tag *handle = nullptr;
    long long frameCount = 0;
    double rate = 0.0;
    int channels = 0;

    SampleFormat format = FLOAT32;
    int vchannels = 0;
    double vrate = 0.0;
    Quality quality = HIGH;

    // The whole file's frames when it is decoded at opening.
    std::vector<float> memory;
    long long sourceFrame = 0; // next file frame the source delivers
    std::vector<float> mixBuffer; // file frames on their way to fewer or more channels

    soxr *resampler = nullptr;
    bool inputDone = false;
    long long position = 0; // next virtual frame
    bool sourceInStep = true; // the source stands at position (without resampling)
    std::vector<float> inBuffer, outBuffer;
};

#endif
