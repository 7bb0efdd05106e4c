// The movie writer and reader, checked with ffprobe and ffmpeg.
#include "TestSupport.h"

#include <dmedia/dm_imageconvert.h>
#include <movie/movie.h>
#include <qvDebug.h>

#include "../src/movie/mvMovieReader.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds a uniform grey w×h RGB image and compresses it with TurboJPEG at quality 75 with 4:2:2
// chroma. The result is copied into a vector so TurboJPEG's own buffer can be freed before
// returning.
std::vector<unsigned char> jpegFrame(int w, int h, unsigned char grey)
{
    std::vector<unsigned char> rgb((size_t)w * h * 3, grey);
    tjhandle tj = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // Pitch 0 lets TurboJPEG take the row stride as w*3, which matches the packed buffer above.
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_422, 75, 0);
    std::vector<unsigned char> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// Runs ffprobe for the given entries. -count_packets fills nb_read_packets, and the default writer
// with nw=1 prints bare key=value lines, which the tests search as substrings. The path is
// single-quoted for the shell.
std::string probe(const std::string &path, const std::string &entries)
{
    return runProgram("ffprobe -v error -count_packets -show_entries " + entries +
                      " -of default=nw=1 '" + path + "'")
        .out;
}

// Holds the handles of a movie being written and its three parameter lists. Only the lists are
// freed by the destructor, so each test must call mvClose on the movie itself.
struct Movie {
    MVid movie = nullptr, image = nullptr, audio = nullptr;
    DMparams *mp = nullptr, *ip = nullptr, *ap = nullptr;
    Movie() { dmParamsCreate(&mp), dmParamsCreate(&ip), dmParamsCreate(&ap); }
    ~Movie() { dmParamsDestroy(mp), dmParamsDestroy(ip), dmParamsDestroy(ap); }
    DMstatus create(const std::string &path)
    {
        // The container comes from these defaults, not from the file name; ffprobe later reports
        // it as mov,mp4.
        mvSetMovieDefaults(mp, MV_FORMAT_SGI_3);
        dmParamsSetEnum(mp, MV_LOOP_MODE, MV_LOOP_CONTINUOUSLY);
        return mvCreateFile(path.c_str(), mp, nullptr, &movie);
    }
    // Starts from RGBA defaults, then switches the packing to CbYCrY and asks for JPEG. A track
    // without JPEG compression is refused, as is a second image track.
    DMstatus addImage(int w = 640, int h = 480)
    {
        dmSetImageDefaults(ip, w, h, DM_IMAGE_PACKING_RGBA);
        dmParamsSetString(ip, DM_IMAGE_COMPRESSION, DM_IMAGE_JPEG);
        dmParamsSetFloat(ip, DM_IMAGE_RATE, 30.0);
        dmParamsSetEnum(ip, DM_IMAGE_PACKING, DM_IMAGE_PACKING_CbYCrY);
        dmParamsSetEnum(ip, DM_IMAGE_ORIENTATION, DM_IMAGE_TOP_TO_BOTTOM);
        return mvAddTrack(movie, DM_IMAGE, ip, nullptr, &image);
    }
};

TEST(Movie, QuickTimeWithJpegFramesAsGivenAndPcmAudio)
{
    std::string dir = makeTempDir();
    std::string path = dir + "/out.mv"; // the name does not choose the container
    Movie m;
    ASSERT_EQ(m.create(path), DM_SUCCESS) << mvGetErrorStr(mvGetErrno());
    ASSERT_EQ(m.addImage(), DM_SUCCESS) << mvGetErrorStr(mvGetErrno());
    std::vector<std::vector<unsigned char>> frames;
    // Grey levels 0, 19, …, 228 make every frame's bytes differ, so the byte-for-byte comparison
    // below can tell frames apart.
    for (int i = 0; i < 13; ++i) {
        frames.push_back(jpegFrame(640, 480, (unsigned char)(i * 19)));
        ASSERT_EQ(mvInsertCompressedImage(m.image, i, frames.back().size(), frames.back().data()),
                  DM_SUCCESS);
    }
    EXPECT_DOUBLE_EQ(mvGetImageRate(m.image), 30.0);
    EXPECT_EQ(mvGetTrackLength(m.image), 13);

    // The audio track comes after the frames, as the renderer adds it.
    dmSetAudioDefaults(m.ap, 16, 22050.0, 2);
    ASSERT_EQ(mvAddTrack(m.movie, DM_AUDIO, m.ap, nullptr, &m.audio), DM_SUCCESS);
    std::vector<int16_t> samples(1024 * 2, 1000);
    // 22050 × 13 / 30 = 9555 sample frames, exactly the 13/30 s that the images span.
    size_t total = 22050 * 13 / 30; // the span of the images
    for (size_t done = 0; done < total;) {
        // Chunks of at most 1024 frames: nine full ones (9216) and a last one of 339.
        size_t n = std::min<size_t>(1024, total - done);
        // The byte count is always the whole 4096-byte buffer, enough for 1024 stereo 16-bit
        // frames. The final 339-frame append therefore passes more bytes than it needs, which is
        // accepted.
        ASSERT_EQ(mvAppendFrames(m.audio, (MVframe)n, samples.size() * 2, samples.data()), DM_SUCCESS);
        done += n;
    }
    ASSERT_EQ(mvClose(m.movie), DM_SUCCESS) << mvGetErrorStr(mvGetErrno());

    std::string info = probe(path, "format=format_name:stream=codec_type,codec_name,width,height,"
                                   "r_frame_rate,nb_read_packets,sample_rate,channels,bits_per_sample");
    // The searched block must match ffprobe's printing order of these fields, newlines included,
    // not the order they were requested in.
    EXPECT_NE(info.find("codec_name=mjpeg\ncodec_type=video\nwidth=640\nheight=480\n"), std::string::npos) << info;
    EXPECT_NE(info.find("r_frame_rate=30/1"), std::string::npos) << info;
    EXPECT_NE(info.find("nb_read_packets=13"), std::string::npos) << info;
    EXPECT_NE(info.find("codec_name=pcm_s16le\ncodec_type=audio\nsample_rate=22050\nchannels=2\n"
                        "bits_per_sample=16"), std::string::npos) << info;
    EXPECT_NE(info.find("format_name=mov,mp4"), std::string::npos) << info;
    std::string duration = probe(path, "stream=duration");
    // 13 frames at 30 fps last 0.433333 s.
    EXPECT_NE(duration.find("duration=0.433333"), std::string::npos) << duration;

    // The frames are stored byte for byte as given.
    ProgramResult copy = runProgram("ffmpeg -v error -i '" + path + "' -map 0:v -c copy -f image2 '" +
                                    dir + "/f%02d.jpg'");
    // With stream copy and image2, each stored packet becomes its own file, numbered from f01.jpg.
    ASSERT_EQ(copy.status, 0) << copy.err;
    // Checks the first, middle and last frame. File numbers start at 1, hence i + 1 below.
    for (int i : {0, 6, 12}) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%02d.jpg", i + 1);
        std::ifstream in(dir + name, std::ios::binary);
        // The extra parentheses keep this from parsing as a function declaration.
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, frames[(size_t)i]) << i;
    }
    runProgram("rm -rf '" + dir + "'");
}

// Inserting at index 0 twice places the second image first, so the first decoded frame is the
// light one.
TEST(Movie, InsertingBeforeAFramePutsItThere)
{
    std::string dir = makeTempDir();
    Movie m;
    ASSERT_EQ(m.create(dir + "/o.mov"), DM_SUCCESS);
    ASSERT_EQ(m.addImage(64, 48), DM_SUCCESS);
    std::vector<unsigned char> dark = jpegFrame(64, 48, 0), light = jpegFrame(64, 48, 250);
    mvInsertCompressedImage(m.image, 0, dark.size(), dark.data());
    mvInsertCompressedImage(m.image, 0, light.size(), light.data());
    ASSERT_EQ(mvClose(m.movie), DM_SUCCESS);
    // One frame as 8-bit grey must come to exactly 64 × 48 bytes. A pixel of the light frame (250)
    // decodes above 200; the dark one would not.
    ProgramResult r = runProgram("ffmpeg -v error -i '" + dir + "/o.mov' -vframes 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(r.out.size(), 64u * 48);
    EXPECT_GT((unsigned char)r.out[100], 200);
    runProgram("rm -rf '" + dir + "'");
}

TEST(Movie, RefusesWhatItCannotWrite)
{
    std::string dir = makeTempDir();
    Movie m;
    // A file in a missing directory fails with MV_ERR_FILE, and the message names the path.
    EXPECT_EQ(m.create("/nonexistent/dir/x.mv"), DM_FAILURE);
    EXPECT_EQ(mvGetErrno(), MV_ERR_FILE);
    EXPECT_NE(std::string(mvGetErrorStr(mvGetErrno())).find("/nonexistent/dir/x.mv"), std::string::npos);

    // The same Movie is reused; the failed create left no open movie behind.
    ASSERT_EQ(m.create(dir + "/bad.mv"), DM_SUCCESS);
    dmSetImageDefaults(m.ip, 640, 480, DM_IMAGE_PACKING_RGBA);
    dmParamsSetFloat(m.ip, DM_IMAGE_RATE, 30.0);
    EXPECT_EQ(mvAddTrack(m.movie, DM_IMAGE, m.ip, nullptr, &m.image), DM_FAILURE); // not JPEG
    ASSERT_EQ(m.addImage(), DM_SUCCESS);
    EXPECT_EQ(m.addImage(), DM_FAILURE); // one image track
    std::vector<unsigned char> frame = jpegFrame(640, 480, 9), small = jpegFrame(320, 240, 9);
    // On an empty track only index 0 is a valid insert point, so index 1 gives MV_ERR_INDEX.
    EXPECT_EQ(mvInsertCompressedImage(m.image, 1, frame.size(), frame.data()), DM_FAILURE);
    EXPECT_EQ(mvGetErrno(), MV_ERR_INDEX);
    // Both a JPEG of the wrong size and bytes that are not JPEG at all are refused.
    EXPECT_EQ(mvInsertCompressedImage(m.image, 0, small.size(), small.data()), DM_FAILURE);
    std::vector<unsigned char> junk(1000, 7);
    EXPECT_EQ(mvInsertCompressedImage(m.image, 0, junk.size(), junk.data()), DM_FAILURE);
    // Appending sample frames is refused on an image track.
    EXPECT_EQ(mvAppendFrames(m.image, 1, 4, junk.data()), DM_FAILURE);
    dmSetAudioDefaults(m.ap, 16, 8000.0, 1);
    ASSERT_EQ(mvAddTrack(m.movie, DM_AUDIO, m.ap, nullptr, &m.audio), DM_SUCCESS);
    // 10 mono 16-bit frames need 20 bytes; 19 is one short.
    EXPECT_EQ(mvAppendFrames(m.audio, 10, 19, junk.data()), DM_FAILURE); // buffer too short
    // An audio track has no image rate and reports 0.0.
    EXPECT_EQ(mvGetImageRate(m.audio), 0.0);
    // Closing succeeds even though the image track got no frames.
    EXPECT_EQ(mvClose(m.movie), DM_SUCCESS);
    runProgram("rm -rf '" + dir + "'");
}

// QV_MV_CHECK must exit with code 1. It prints the file's base name, the movie error text with the
// system reason, and the call as written. In the pattern, parentheses are escaped and any run of
// digits is accepted in the first pair.
TEST(MovieDeathTest, FailedCallGivesTheMovieReport)
{
    EXPECT_EXIT(
        {
            DMparams *p;
            dmParamsCreate(&p);
            mvSetMovieDefaults(p, MV_FORMAT_SGI_3);
            MVid movie;
            QV_MV_CHECK(mvCreateFile("/nonexistent/test.mv", p, 0L, &movie));
        },
        ::testing::ExitedWithCode(1),
        "test_movie.cpp: cannot create movie file '/nonexistent/test.mv': No such file or directory\n"
        "Call: \\([0-9]+\\) mvCreateFile\\(\"/nonexistent/test.mv\", p, 0L, &movie\\)");
}

// Reading. Movies made by ffmpeg's test source, and by the writer above.
struct MadeMovie {
    // File name inside the suite directory.
    const char *name;
    // ffmpeg encoder options for this file.
    const char *codec;
    // Rate handed to ffmpeg's testsrc.
    const char *rate;
    // The exact rational rate the reader is expected to report.
    long long num, den;
};
// MJPEG and H.264, each at an integer and an NTSC rate. With -g 12, H.264 puts a key frame every
// 12 frames.
const MadeMovie madeMovies[] = {
    {"mjpeg25.mov", "-c:v mjpeg -q:v 3", "25", 25, 1},
    {"h264_25.mp4", "-c:v libx264 -g 12 -pix_fmt yuv420p", "25", 25, 1},
    {"h264_ntsc.mp4", "-c:v libx264 -g 12 -pix_fmt yuv420p", "30000/1001", 30000, 1001},
    {"mjpeg_ntsc.mov", "-c:v mjpeg -q:v 3", "30000/1001", 30000, 1001},
};

// The four movies are made once per suite and shared by every parameter and test. A failing ASSERT
// returns from SetUpTestSuite, so any later files are not made.
class MovieReading : public ::testing::TestWithParam<MadeMovie> {
  protected:
    static std::string dir;
    static void SetUpTestSuite()
    {
        dir = makeTempDir();
        for (const MadeMovie &m : madeMovies) {
            ProgramResult r = runProgram(std::string("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=") +
                                         m.rate + " -t 3 " + m.codec + " '" + dir + "/" + m.name + "'");
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    static void TearDownTestSuite() { runProgram("rm -rf '" + dir + "'"); }
    std::string path() const { return dir + "/" + GetParam().name; }

    // ffmpeg's own decode of every frame, rows bottom-up like ours.
    std::vector<std::vector<unsigned char>> ffmpegFrames(int w, int h) const
    {
        // passthrough keeps every decoded frame without duplicating or dropping any to fit a rate,
        // so the count matches the stream's frames. ABGR puts alpha first in each pixel.
        ProgramResult r = runProgram("ffmpeg -v error -i '" + path() +
                                     "' -fps_mode passthrough -f rawvideo -pix_fmt abgr -");
        EXPECT_EQ(r.status, 0) << r.err;
        // At 160 × 120 a row is 640 bytes and a frame 76800.
        size_t row = (size_t)w * 4, bytes = row * (size_t)h;
        std::vector<std::vector<unsigned char>> frames;
        // A trailing partial frame is ignored.
        for (size_t at = 0; at + bytes <= r.out.size(); at += bytes) {
            std::vector<unsigned char> f(bytes);
            for (int y = 0; y < h; ++y)
                std::memcpy(f.data() + (size_t)(h - 1 - y) * row, r.out.data() + at + (size_t)y * row, row);
            frames.push_back(std::move(f));
        }
        return frames;
    }
};
// Definition of the suite's shared directory.
std::string MovieReading::dir;

// Mean absolute per-byte difference over a's length; b must be at least that long. For an empty a
// this is 0/0, which is NaN.
double meanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs((int)a[i] - (int)b[i]);
    return sum / (double)a.size();
}

TEST_P(MovieReading, RateLengthAndSizeAsFfprobeHasThem)
{
    EXPECT_EQ(mvIsMovieFile(path().c_str()), 1) << mvGetErrorStr(mvGetErrno());
    MVid movie = nullptr, track = nullptr;
    ASSERT_EQ(mvOpenFile(path().c_str(), MV_MODE_READ, &movie), DM_SUCCESS) << mvGetErrorStr(mvGetErrno());
    ASSERT_EQ(mvFindTrackByMedium(movie, DM_IMAGE, &track), DM_SUCCESS);
    MVid audio = nullptr;
    // testsrc gives no sound, so looking for an audio track fails.
    EXPECT_EQ(mvFindTrackByMedium(movie, DM_AUDIO, &audio), DM_FAILURE);
    long long num = 0, den = 0;
    ASSERT_EQ(mvGetImageRateRational(track, &num, &den), DM_SUCCESS);
    EXPECT_EQ(num, GetParam().num);
    EXPECT_EQ(den, GetParam().den);
    EXPECT_DOUBLE_EQ(mvGetImageRate(track), (double)GetParam().num / (double)GetParam().den);
    EXPECT_EQ(mvGetImageWidth(track), 160);
    EXPECT_EQ(mvGetImageHeight(track), 120);

    std::string counted = probe(path(), "stream=nb_read_frames -count_frames");
    // The output is one "nb_read_frames=N" line; the count starts after the '='.
    long long frames = std::atoll(counted.substr(counted.find('=') + 1).c_str());
    // 3 s gives 75 frames at 25 fps and about 90 at 30000/1001. The bound catches a failed probe
    // that read as 0.
    ASSERT_GT(frames, 70) << counted;
    EXPECT_EQ(mvGetTrackLength(track), frames);
    // The length in time is the frames' span at the exact rate, rounded down.
    EXPECT_EQ(mvGetTrackDuration(track, 1000), frames * 1000 * GetParam().den / GetParam().num);
    // In units of 1/num s, the duration is exact: frames × den.
    EXPECT_EQ(mvGetTrackDuration(track, GetParam().num), frames * GetParam().den);
    EXPECT_EQ(mvClose(movie), DM_SUCCESS);
}

TEST_P(MovieReading, FramesByIndexAreFfmpegsFramesInAnyOrder)
{
    MVid movie = nullptr, track = nullptr;
    ASSERT_EQ(mvOpenFile(path().c_str(), MV_MODE_READ, &movie), DM_SUCCESS) << mvGetErrorStr(mvGetErrno());
    ASSERT_EQ(mvFindTrackByMedium(movie, DM_IMAGE, &track), DM_SUCCESS);
    const long long n = mvGetTrackLength(track);
    std::vector<std::vector<unsigned char>> reference = ffmpegFrames(160, 120);
    // The reader's frame count must equal ffmpeg's decoded count.
    ASSERT_EQ((long long)reference.size(), n);

    // First, in order, a middle one, backwards by one, either side of a
    // key frame, the last, back to the start.
    const long long indexes[] = {0, 1, 2, n / 2, n / 2 - 1, 13, 11, 12, n - 1, n - 2, 24, 0, n - 1, 50, 49};
    std::vector<unsigned char> frame(160 * 120 * 4);
    for (long long k : indexes) {
        ASSERT_EQ(mvReadFrames(track, k, 1, frame.size(), frame.data()), DM_SUCCESS)
            << k << ": " << mvGetErrorStr(mvGetErrno());
        // 1.5 per byte allows for small decoder differences.
        double here = meanDifference(frame, reference[(size_t)k]);
        EXPECT_LT(here, 1.5) << "frame " << k;
        // Nearer ffmpeg's frame k than its neighbours: the very frame.
        for (long long other : {k - 1, k + 1}) {
            if (other < 0 || other >= n)
                continue;
            // testsrc changes every frame. The read frame must be at most half as far from frame k
            // as from either neighbour, so an off-by-one index fails.
            EXPECT_LT(here * 2, meanDifference(frame, reference[(size_t)other]))
                << "frame " << k << " against " << other;
        }
    }
    // Every fourth byte from 0 is alpha and must be opaque; only the last frame read (49) is
    // checked.
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(frame[i], 255) << "alpha of pixel " << i / 4;

    // Two at once are the two in turn.
    std::vector<unsigned char> two(frame.size() * 2);
    // The two frames land back to back; the second half must match ffmpeg's frame 31.
    ASSERT_EQ(mvReadFrames(track, 30, 2, two.size(), two.data()), DM_SUCCESS);
    EXPECT_LT(meanDifference(std::vector<unsigned char>(two.begin() + (long)frame.size(), two.end()),
                             reference[31]),
              1.5);
    EXPECT_EQ(mvClose(movie), DM_SUCCESS);
}

TEST_P(MovieReading, InOrderFramesDecodeOnceAndJumpsStartAtTheKeyFrame)
{
    // Uses the reader directly to see its decode and seek counters.
    mvMovieReader reader;
    ASSERT_TRUE(reader.open(path().c_str())) << reader.errorText;
    std::vector<unsigned char> frame(160 * 120 * 4);
    for (long long k = 0; k < reader.length(); ++k) {
        ASSERT_TRUE(reader.readFrame(k, frame.data())) << k << ": " << reader.errorText;
        // The decode count checked after the loop shows that rereading the current frame decodes
        // nothing.
        ASSERT_TRUE(reader.readFrame(k, frame.data())); // the same again decodes nothing
    }
    EXPECT_EQ(reader.decodedFrames(), reader.length());
    // A whole in-order pass costs a single seek.
    EXPECT_EQ(reader.seeks(), 1);

    // Back to 40: decoding starts at the key frame before it (every 12th
    // frame for H.264, every frame for MJPEG), not at the start.
    long long before = reader.decodedFrames();
    ASSERT_TRUE(reader.readFrame(40, frame.data()));
    // Frame 40 is reached from the nearest key frame at or before it: for H.264 that is 36, so at
    // most frames 36–40, five decodes. For MJPEG every frame is a key frame.
    EXPECT_LE(reader.decodedFrames() - before, 40 - 36 + 1);
    // Ahead past a key frame: from there; ahead within the interval: on.
    before = reader.decodedFrames();
    ASSERT_TRUE(reader.readFrame(62, frame.data()));
    // Jumping from 40 to 62 crosses key frame 60, so decoding restarts there: 60 to 62, three
    // frames.
    EXPECT_LE(reader.decodedFrames() - before, 62 - 60 + 1);
    ASSERT_TRUE(reader.readFrame(65, frame.data()));
    // 65 lies in the same interval, so decoding continues from 63, and the total since 62 stays
    // within 60 to 65.
    EXPECT_LE(reader.decodedFrames() - before, 65 - 60 + 1);
}

// Names each instance by the file name before the dot, for example "h264_ntsc", since gtest names
// cannot contain '.'.
INSTANTIATE_TEST_SUITE_P(Made, MovieReading, ::testing::ValuesIn(madeMovies),
                         [](const ::testing::TestParamInfo<MadeMovie> &info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// Bottom half blue, top half red.
std::vector<unsigned char> twoColourJpeg(int w, int h)
{
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *p = &rgb[((size_t)y * w + x) * 3];
            // Rows with y < h/2 come first in the buffer, which TurboJPEG treats as the top, so
            // the top is red.
            p[0] = y < h / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = y < h / 2 ? 0 : 255;
        }
    tjhandle tj = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // Quality 90 keeps the two flat colours close to pure for the checks below.
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_422, 90, 0);
    std::vector<unsigned char> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

TEST(MovieReading, ReadsWhatTheWriterWrote)
{
    std::string dir = makeTempDir();
    std::string path = dir + "/own.mv";
    {
        Movie m;
        ASSERT_EQ(m.create(path), DM_SUCCESS);
        ASSERT_EQ(m.addImage(64, 48), DM_SUCCESS);
        for (int i = 0; i < 12; ++i) {
            std::vector<unsigned char> f = jpegFrame(64, 48, (unsigned char)(i * 20));
            ASSERT_EQ(mvInsertCompressedImage(m.image, i, f.size(), f.data()), DM_SUCCESS);
        }
        std::vector<unsigned char> f = twoColourJpeg(64, 48);
        ASSERT_EQ(mvInsertCompressedImage(m.image, 12, f.size(), f.data()), DM_SUCCESS);
        // A read-side call on a movie being written is refused.
        std::vector<unsigned char> buffer(64 * 48 * 4);
        // Read calls are refused while the movie is open for writing.
        EXPECT_EQ(mvReadFrames(m.image, 0, 1, buffer.size(), buffer.data()), DM_FAILURE);
        ASSERT_EQ(mvClose(m.movie), DM_SUCCESS);
    }
    MVid movie = nullptr, track = nullptr;
    ASSERT_EQ(mvOpenFile(path.c_str(), MV_MODE_READ, &movie), DM_SUCCESS) << mvGetErrorStr(mvGetErrno());
    ASSERT_EQ(mvFindTrackByMedium(movie, DM_IMAGE, &track), DM_SUCCESS);
    long long num = 0, den = 0;
    // The rate is the 30 fps set by addImage, read back as 30/1.
    mvGetImageRateRational(track, &num, &den);
    EXPECT_EQ(num, 30);
    EXPECT_EQ(den, 1);
    EXPECT_EQ(mvGetTrackLength(track), 13);
    // 13 × 1000 / 30 = 433.3, rounded down to 433.
    EXPECT_EQ(mvGetTrackDuration(track, 1000), 433);
    std::vector<unsigned char> frame(64 * 48 * 4);
    for (int k : {7, 3, 11}) {
        ASSERT_EQ(mvReadFrames(track, k, 1, frame.size(), frame.data()), DM_SUCCESS);
        // First pixel, a middle pixel and the last pixel. Alpha is 255 and B, G, R are within 3 of
        // k × 20, for example 140 for frame 7.
        for (size_t i : {(size_t)0, frame.size() / 2 + 4 * 7, frame.size() - 4}) {
            EXPECT_EQ(frame[i], 255) << k;
            for (int c = 1; c < 4; ++c)
                EXPECT_NEAR(frame[i + (size_t)c], k * 20, 3) << k;
        }
    }
    // Memory order A, B, G, R; the first row is the bottom one (blue).
    ASSERT_EQ(mvReadFrames(track, 12, 1, frame.size(), frame.data()), DM_SUCCESS);
    // Byte 40 is pixel 10 of the first, bottom row; size − 40 is pixel 54 of the last, top row.
    const unsigned char *bottom = &frame[4 * 10], *top = &frame[frame.size() - 4 * 10];
    EXPECT_EQ(bottom[0], 255);
    EXPECT_GT(bottom[1], 240);
    EXPECT_LT(bottom[2], 15);
    EXPECT_LT(bottom[3], 15);
    EXPECT_EQ(top[0], 255);
    EXPECT_LT(top[1], 15);
    EXPECT_LT(top[2], 15);
    EXPECT_GT(top[3], 240);

    // Reads outside the track or into a short buffer are refused; writing
    // into a read movie too.
    EXPECT_EQ(mvReadFrames(track, 13, 1, frame.size(), frame.data()), DM_FAILURE);
    EXPECT_EQ(mvGetErrno(), MV_ERR_INDEX);
    // Frames 12 and 13 run past the end.
    EXPECT_EQ(mvReadFrames(track, 12, 2, frame.size() * 2, frame.data()), DM_FAILURE);
    EXPECT_EQ(mvGetErrno(), MV_ERR_INDEX);
    EXPECT_EQ(mvReadFrames(track, -1, 1, frame.size(), frame.data()), DM_FAILURE);
    // One byte short of a frame is a bad argument, not an index error.
    EXPECT_EQ(mvReadFrames(track, 0, 1, frame.size() - 1, frame.data()), DM_FAILURE);
    EXPECT_EQ(mvGetErrno(), MV_ERR_BAD_ARGUMENT);
    std::vector<unsigned char> f = jpegFrame(64, 48, 1);
    // Inserting into a movie opened for reading is refused and the length stays 13.
    EXPECT_EQ(mvInsertCompressedImage(track, 0, f.size(), f.data()), DM_FAILURE);
    EXPECT_EQ(mvGetTrackLength(track), 13);
    EXPECT_EQ(mvClose(movie), DM_SUCCESS);
    // Closing a read movie leaves the file as it was.
    EXPECT_EQ(mvIsMovieFile(path.c_str()), 1);
    runProgram("rm -rf '" + dir + "'");
}

TEST(MovieReading, WhatIsNoMovieSaysWhy)
{
    std::string dir = makeTempDir();
    // Makes a text file, an empty file, random bytes, a sound-only WAV, a complete MP4, its first
    // 3000 bytes as cut.mp4, and a data file copied from the source tree.
    runProgram("cd '" + dir + "' && printf 'a list of things\\nto do\\n' > notes.txt && : > empty.mov && "
               "head -c 5000 /dev/urandom > noise.mov && "
               "ffmpeg -v error -f lavfi -i sine=duration=0.5 tone.wav && "
               "ffmpeg -v error -f lavfi -i testsrc=size=64x48:duration=2 -c:v libx264 whole.mp4 && "
               "head -c 3000 whole.mp4 > cut.mp4 && cp '" + sourcePath("tests/data/movie/faint_h263.bin") +
               "' faint.mov");
    struct Case {
        const char *name;
        int error;
        const char *reason;
    };
    // Each case gives a file name, the expected error number and a phrase the message must
    // contain.
    const Case cases[] = {
        {"notes.txt", MV_ERR_FORMAT, "is not a movie"},
        {"empty.mov", MV_ERR_FORMAT, "is not a movie"},
        {"noise.mov", MV_ERR_FORMAT, "is not a movie"},
        {"missing.mov", MV_ERR_FILE, "cannot open"},
        {"tone.wav", MV_ERR_TRACK, "has no image track"},
        {"cut.mp4", MV_ERR_FORMAT, "is not a movie"},
        // Random bytes that FFmpeg takes, doubtfully, for H.263 frames.
        {"faint.mov", MV_ERR_FORMAT, "is not a movie: it looks only faintly like h263"},
        {"", MV_ERR_FILE, "cannot open"}, // the directory
    };
    for (const Case &c : cases) {
        std::string path = dir + "/" + c.name;
        EXPECT_EQ(mvIsMovieFile(path.c_str()), 0) << c.name;
        MVid movie = nullptr;
        EXPECT_EQ(mvOpenFile(path.c_str(), MV_MODE_READ, &movie), DM_FAILURE) << c.name;
        // A failed open leaves the handle null.
        EXPECT_EQ(movie, nullptr);
        EXPECT_EQ(mvGetErrno(), c.error) << c.name;
        std::string text = mvGetErrorStr(mvGetErrno());
        // Each message names the path it was given.
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // A null path is answered with 0.
    EXPECT_EQ(mvIsMovieFile(nullptr), 0);
    // The whole MP4 is a movie, so cut.mp4 fails only through truncation.
    EXPECT_EQ(mvIsMovieFile((dir + "/whole.mp4").c_str()), 1);
    MVid movie = nullptr;
    EXPECT_EQ(mvOpenFile((dir + "/whole.mp4").c_str(), 1, &movie), DM_FAILURE); // not for writing
    runProgram("rm -rf '" + dir + "'");
}

} // namespace
