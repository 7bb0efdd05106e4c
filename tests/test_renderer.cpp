// The renderer programs as a user meets them: command lines, messages and
// statuses, and movies rendered with -b under Xvfb, checked with ffprobe
// and frames decoded by ffmpeg. The renders run in parallel once for the
// whole program.
#include "SoundFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string scene(const std::string &name)
{
    return sourcePath("tests/data/" + name);
}

struct Render {
    std::string dir;   // working directory of the run
    std::string movie; // path of the movie written
    ProgramResult result;
};

// Renders with -b in a directory of its own; output names the movie
// (relative to that directory), empty for the default; env is put before
// the command.
Render render(const std::string &program, const std::string &args,
              const std::string &output = "", const std::string &env = "")
{
    Render r;
    r.dir = makeTempDir();
    r.movie = r.dir + "/" + (output.empty() ? "test.mv" : output);
    std::string out = output.empty() ? "" : " -o " + output;
    r.result = runProgram("cd '" + r.dir + "' && " + env + " '" + binaryPath(program) + "' -b" + out + " " + args);
    return r;
}

std::string probe(const std::string &path, const std::string &entries)
{
    return runProgram("ffprobe -v error -count_frames -show_entries " + entries +
                      " -of default=nw=1 '" + path + "'")
        .out;
}

int frameCount(const std::string &path)
{
    std::string out = probe(path, "stream=nb_read_frames");
    size_t at = out.find("nb_read_frames=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 15);
}

// Frame n of the movie as 640 x 480 RGB rows, top row first.
std::string frame(const std::string &path, int n)
{
    return runProgram("ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
                      ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgb24 -")
        .out;
}

// The scene time a frame shows: the raised step of the red line (rows
// 150 ... 170, a value of 1 being 80 pixels above the middle) stands at
// x = 2.02 - time, 80 pixels a unit from the middle column.
double timeShown(const std::string &rgb)
{
    double sum = 0;
    int n = 0;
    for (size_t row = 150; row <= 170; ++row)
        for (size_t col = 0; col < 640; ++col) {
            size_t i = (row * 640 + col) * 3;
            if (i + 2 < rgb.size() && (unsigned char)rgb[i] > 150 && (unsigned char)rgb[i + 1] < 100)
                sum += (double)col + 0.5, ++n;
        }
    return n > 0 ? 2.02 - (sum / n - 320.0) / 80.0 : -99.0;
}

// A scene that shows and plays the sound file of the given name, beside
// the scene in dir.
std::string writeSoundScene(const std::string &dir, const std::string &sound)
{
    std::string text = "#Inventor V2.1 ascii\nSeparator {\n qvSuite {}\n qvTime { speed 0 }\n"
                         " OrthographicCamera { position 0 0 5 height 6 }\n"
                       // Named relative to the scene: found beside it.
                       " qvData1RFloatFile { filename \"" + sound + "\" }\n"
                       " qvLine { past 1 future 1 }\n qvAudio {}\n}\n";
    std::string path = dir + "/" + sound + ".iv";
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return "";
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

// A scene that shows and plays a 441 Hz sine of 4 s (22050 Hz, mono),
// made once; empty when it cannot be made.
std::string soundScene()
{
    static std::string path;
    if (!path.empty())
        return path;
    std::string dir = makeTempDir();
    if (runProgram("sox -n -r 22050 -c 1 -b 16 '" + dir + "/sine.wav' synth 4 sine 441 vol 0.5").status != 0)
        return "";
    path = writeSoundScene(dir, "sine.wav");
    return path;
}

// The same scene naming a sound file that is not there.
std::string missingSoundScene()
{
    return writeSoundScene(makeTempDir(), "missing.wav");
}

// The audio track as 16-bit samples.
std::vector<short> audioSamples(const std::string &movie)
{
    std::string raw = runProgram("ffmpeg -v error -i '" + movie + "' -map 0:a -f s16le -").out;
    std::vector<short> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

// Frequency from the zero crossings.
double frequency(const std::vector<short> &s, double rate)
{
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return s.empty() ? 0 : crossings / 2.0 / (s.size() / rate);
}

// The renders of the cases, each made when a case first needs it (ctest
// runs every case in a process of its own).
class Renders : public ::testing::Test {
  protected:
    static const Render &get(const std::string &key)
    {
        static std::map<std::string, Render> done;
        struct Job { const char *program; std::string args, output, env; };
        static const std::map<std::string, Job> jobs = {
            {"defaults", {"qvRenderer", scene("movie_moving.iv"), "", ""}},
            {"span", {"qvRenderer", "-t 1 -l 2 -s 0.5 " + scene("movie_moving.iv"), "span.mov", ""}},
            {"fast", {"qvRendererTest", "-s 2 " + scene("movie_moving.iv"), "fast.mv", "QV_VERBOSE=1"}},
            {"realtime", {"qvRenderer", scene("movie_realtime.iv"), "rt.mv", ""}},
            {"nodir", {"qvRenderer", scene("movie_moving.iv"), "missing/x.mv", ""}},
            {"sound", {"qvRenderer", "-t 1 -l 1 " + soundScene(), "sound.mov", ""}},
            {"sound2", {"qvRenderer", "-t 1 -l 1 -s 2 " + soundScene(), "sound2.mov", ""}},
            {"nosound", {"qvRenderer", "-l 0.2 " + missingSoundScene(), "nosound.mov", ""}},
        };
        auto it = done.find(key);
        if (it == done.end()) {
            const Job &j = jobs.at(key);
            it = done.emplace(key, render(j.program, j.args, j.output, j.env)).first;
        }
        return it->second;
    }
};

TEST_F(Renders, DefaultsGiveThirteenJpegFramesAt30FpsInTestMv)
{
    const Render &r = get("defaults");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    std::string info = probe(r.movie, "stream=codec_type,codec_name,width,height,r_frame_rate");
    EXPECT_EQ(info, "codec_name=mjpeg\ncodec_type=video\nwidth=640\nheight=480\nr_frame_rate=30/1\n");
    EXPECT_EQ(frameCount(r.movie), 13);
    // What a render says: the scene's lack of sound, a progress line per
    // scene second and the movie written; nothing of each frame.
    const std::string &err = r.result.err;
    EXPECT_EQ(err.find("file in: " + scene("movie_moving.iv") + "\n"), 0u) << err;
    EXPECT_NE(err.find(": WARNING! _startRenderCB(): Cant find a qvAudio node, so no audio "
                       "track!!!!!!!!!!!!!!!!!!!!!!\n"
                       "rendered frame 1 at scene time 0.000 s (0%)\n"
                       "movie written: test.mv (13 frames)\n"),
              std::string::npos) << err;
    EXPECT_EQ(countOccurrences(err, "\n"), 4) << err;
}

TEST_F(Renders, FrameAndCompressorDiagnosticsOnlyWhenVerbose)
{
    // QV_VERBOSE adds the compressor's description and a line per frame.
    const Render &r = get("fast");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    const std::string &err = r.result.err;
    EXPECT_NE(err.find("GL : no error\nID_Nr: 23 Name: TurboJPEG JPEG compressor\nSpeed Not Real Time\n"
                       "Code Direction Encode\nVersion: 1\nRevision: 0\n"), std::string::npos) << err;
    EXPECT_EQ(countOccurrences(err, "_grabImage GL : no error\n"), 7);
    EXPECT_EQ(countOccurrences(get("defaults").result.err, "GL :"), 0);
}

TEST_F(Renders, EachFrameShowsItsOwnTimeTheRightWayUp)
{
    const Render &r = get("defaults");
    for (int n : {0, 1, 6, 12}) {
        std::string rgb = frame(r.movie, n);
        ASSERT_EQ(rgb.size(), 640u * 480 * 3) << n;
        EXPECT_NEAR(timeShown(rgb), n / 30.0, 0.01) << n;
        // The green bar is at the top.
        const unsigned char *top = (const unsigned char *)&rgb[(40 * 640 + 320) * 3];
        const unsigned char *bottom = (const unsigned char *)&rgb[(440 * 640 + 320) * 3];
        EXPECT_GT(top[1], 200) << n;
        EXPECT_LT(bottom[1], 50) << n;
    }
}

TEST_F(Renders, StartLengthAndSpeedSetTheFrames)
{
    const Render &span = get("span");
    ASSERT_EQ(span.result.status, 0) << span.result.err;
    EXPECT_EQ(frameCount(span.movie), 121);
    EXPECT_NEAR(timeShown(frame(span.movie, 0)), 1.0, 0.01);
    EXPECT_NEAR(timeShown(frame(span.movie, 60)), 2.0, 0.01);
    EXPECT_NEAR(timeShown(frame(span.movie, 120)), 3.0, 0.01);
    // One progress line per second of scene time.
    EXPECT_EQ(countOccurrences(span.result.err, "rendered frame "), 3) << span.result.err;

    const Render &fast = get("fast");
    ASSERT_EQ(fast.result.status, 0) << fast.result.err;
    EXPECT_EQ(frameCount(fast.movie), 7);
    EXPECT_NEAR(timeShown(frame(fast.movie, 6)), 0.4, 0.01);
}

TEST_F(Renders, SceneWithoutClockIsDrivenThroughRealTime)
{
    const Render &r = get("realtime");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(frameCount(r.movie), 13);
    EXPECT_EQ(probe(r.movie, "stream=codec_type"), "codec_type=video\n"); // no audio track
}

TEST_F(Renders, OutputNameIsTheMovieFile)
{
    const Render &r = get("span");
    EXPECT_EQ(runProgram("test -e '" + r.dir + "/test.mv'").status, 1);
    EXPECT_NE(r.result.err.find("movie written: span.mov (121 frames)\n"), std::string::npos);
    // A name in a directory that does not exist gets the movie report.
    const Render &f = get("nodir");
    EXPECT_EQ(f.result.status, 1);
    EXPECT_NE(f.result.err.find("qvRendererViewer.cpp: cannot create movie file 'missing/x.mv': "
                                "No such file or directory\nCall: ("), std::string::npos) << f.result.err;
    EXPECT_NE(f.result.err.find(") mvCreateFile(movieName, thisR->_movieParams, 0L, &thisR->_movie)\n"),
              std::string::npos) << f.result.err;
}

TEST_F(Renders, AudioTrackCoversTheSpanAndPlaysAtTheSpeed)
{
    ASSERT_FALSE(soundScene().empty()) << "sox could not make the sine file";
    const Render &r = get("sound");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(probe(r.movie, "stream=codec_type,codec_name,sample_rate,channels"),
              "codec_name=mjpeg\ncodec_type=video\n"
              "codec_name=pcm_s16le\ncodec_type=audio\nsample_rate=22050\nchannels=1\n");
    EXPECT_EQ(frameCount(r.movie), 31);
    std::vector<short> s = audioSamples(r.movie);
    EXPECT_EQ(s.size(), 22050u); // one second from 1 s on
    EXPECT_NEAR(frequency(s, 22050), 441, 5);

    // At speed 2 the same second of scene time lasts half a second and
    // sounds an octave higher.
    const Render &fast = get("sound2");
    ASSERT_EQ(fast.result.status, 0) << fast.result.err;
    EXPECT_EQ(frameCount(fast.movie), 16);
    std::vector<short> f = audioSamples(fast.movie);
    EXPECT_NEAR((double)f.size(), 11025, 2);
    EXPECT_NEAR(frequency(f, 22050), 882, 10);
}

TEST_F(Renders, MissingSoundFileIsSaidOnceAndTheMovieHasPictureOnly)
{
    const Render &r = get("nosound");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(probe(r.movie, "stream=codec_type"), "codec_type=video\n");
    EXPECT_EQ(frameCount(r.movie), 7);
    EXPECT_EQ(countOccurrences(r.result.err, "the movie has no sound track"), 1) << r.result.err;
    EXPECT_NE(r.result.err.find("qvRendererViewer: the movie has no sound track: missing.wav: "
                                "No such file or directory\nmovie written: nosound.mov (7 frames)\n"),
              std::string::npos) << r.result.err;
}

// Picture and sound stay together: a click of the sound file at 1.5 s of
// scene time, drawn by the waveform passing "now" (the middle column), is
// heard in the movie at the frame that shows it there.
TEST(RendererSync, PictureAndSoundOfAClickMeetAtTheSameFrame)
{
    const std::string dir = makeTempDir();
    const double rate = 22050;
    std::vector<float> sound((size_t)(3 * rate), 0.0f);
    for (size_t i = (size_t)(1.5 * rate); i < (size_t)(1.51 * rate); ++i)
        sound[i] = 0.8f; // 10 ms
    ASSERT_TRUE(writeSoundFile(dir + "/click.wav", 1, rate, sound));
    // A wide line is drawn sample by sample, a thin one (some 90 samples a
    // column) as column spans.
    for (const char *lineWidth : {"3", "1"}) {
        SCOPED_TRACE(std::string("line width ") + lineWidth);
        {
            // 240 pixels a unit: a second of the waveform is 240 columns, a
            // frame 8.
            FILE *f = std::fopen((dir + "/click.iv").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fprintf(f,
                         "#Inventor V2.1 ascii\nSeparator {\n qvSuite {}\n qvTime { speed 0 }\n"
                         " OrthographicCamera { position 0 0 5 height 2 aspectRatio 1.333333 }\n"
                         " LightModel { model BASE_COLOR }\n BaseColor { rgb 1 0 0 }\n DrawStyle { lineWidth %s }\n"
                         " qvData1RFloatFile { filename \"click.wav\" }\n qvLine { past 1 future 1 }\n qvAudio {}\n}\n",
                         lineWidth);
            std::fclose(f);
        }
        const Render r = render("qvRenderer", "-t 0.5 -l 2 '" + dir + "/click.iv'", "click.mov");
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        ASSERT_EQ(frameCount(r.movie), 61);

        // The sound: the click's middle, in frames of the movie.
        const std::vector<short> s = audioSamples(r.movie);
        ASSERT_EQ(s.size(), (size_t)(2 * rate));
        long first = -1, last = -1;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] > 16000) {
                if (first < 0)
                    first = (long)i;
                last = (long)i;
            }
        ASSERT_GE(first, 0);
        const double heard = (first + last + 1) / 2.0 / (rate / 30.0);
        EXPECT_NEAR(heard, 30.15, 0.05);

        // The picture: in frame k the click stands (its time - the frame's) *
        // 240 columns right of the middle, so each frame that shows it tells
        // the frame at which it passes the middle.
        for (int k : {20, 29, 30, 31, 40}) {
            const std::string rgb = frame(r.movie, k);
            ASSERT_EQ(rgb.size(), 640u * 480 * 3) << k;
            double sum = 0;
            int n = 0;
            for (size_t row = 20; row < 200; ++row)
                for (size_t col = 0; col < 640; ++col) {
                    const unsigned char *p = (const unsigned char *)&rgb[(row * 640 + col) * 3];
                    if (p[0] > 150 && p[1] < 100)
                        sum += (double)col + 0.5, ++n;
                }
            ASSERT_GT(n, 0) << "frame " << k << " shows no click";
            const double seen = k + (sum / n - 320.0) / 8.0;
            EXPECT_NEAR(seen, heard, 0.5) << "frame " << k;
        }
    }
    runProgram("rm -rf '" + dir + "'");
}

// A render stopped by a signal: the movie keeps the frames written so far
// and the sound of their span, or is removed when none was written yet.
struct SignalCase {
    int signal;
    std::string scene;
    bool early; // before the first frame (while the render waits to begin)
    int status;
};

TEST(RendererSignals, StopARenderWithTheFramesSoFar)
{
    ASSERT_FALSE(soundScene().empty()) << "sox could not make the sine file";
    const SignalCase cases[] = {
        {SIGINT, soundScene(), false, 130},
        {SIGTERM, scene("movie_moving.iv"), false, 143},
        {SIGTERM, scene("movie_moving.iv"), true, 143},
    };
    for (const SignalCase &c : cases) {
        const std::string dir = makeTempDir(), movie = dir + "/long.mov", errPath = dir + "/err";
        const int pid = spawnProgram({"/bin/sh", "-c",
                                      "exec '" + binaryPath("qvRenderer") + "' -b -l 1000 -o long.mov '" +
                                          c.scene + "' 2>'" + errPath + "'"},
                                     dir);
        ASSERT_GT(pid, 0);
        // Early: once the movie is created; else once two progress lines
        // (31 frames or more) are out.
        bool ready = false;
        for (int i = 0; i < 600 && !ready; ++i) {
            usleep(100000);
            ready = c.early ? access(movie.c_str(), F_OK) == 0
                            : countOccurrences(fileContents(errPath), "rendered frame ") >= 2;
        }
        ASSERT_TRUE(ready) << fileContents(errPath);
        kill(pid, c.signal);
        int status = -1;
        for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the render did not end after signal " << c.signal;
        }
        const std::string err = fileContents(errPath);
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
        if (c.early) {
            EXPECT_NE(err.find("qvRendererViewer: render stopped before its first frame; render of "
                               "\"long.mov\" abandoned after 0 frames, no movie written.\n"),
                      std::string::npos) << err;
            EXPECT_NE(access(movie.c_str(), F_OK), 0);
        } else {
            const std::string said = "qvRendererViewer: render stopped; movie \"long.mov\" closed with the ";
            const size_t at = err.find(said);
            ASSERT_NE(at, std::string::npos) << err;
            const int frames = std::atoi(err.c_str() + at + said.size());
            EXPECT_GE(frames, 31) << err;
            EXPECT_NE(err.find(" frames written so far (scene time 0 to ", at), std::string::npos) << err;
            EXPECT_EQ(frameCount(movie), frames);
            if (c.scene == soundScene()) {
                // The sound of the span the frames show, as far as the 4 s
                // file reaches.
                const double seconds = std::min(frames / 30.0, 4.0);
                EXPECT_NEAR((double)audioSamples(movie).size(), seconds * 22050, 2) << frames;
            }
        }
        runProgram("rm -rf '" + dir + "'");
    }
}

// A movie that cannot be written to the end (the file-size limit stands
// for a full disk): the render stops at the next frame, says why in the
// movie library's words, leaves no movie, and the program fails.
TEST(RendererFailures, AFullDiskStopsTheRenderWithTheWritersMessage)
{
    const std::string dir = makeTempDir();
    const ProgramResult r = runProgram("cd '" + dir + "' && ulimit -f 256 && trap '' XFSZ && exec timeout 120 '" +
                                       binaryPath("qvRenderer") + "' -b -l 20 -o full.mov '" +
                                       scene("movie_moving.iv") + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(": cannot keep frame data: File too large\nCall: ("), std::string::npos) << r.err;
    const std::string said = "qvRendererViewer: the frame could not be written (cannot keep frame data: File too "
                             "large); render of \"full.mov\" abandoned after ";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    const int frames = std::atoi(r.err.c_str() + at + said.size());
    EXPECT_GT(frames, 0) << r.err;
    EXPECT_LT(frames, 601) << r.err;
    EXPECT_NE(r.err.find(" frames, no movie written.\n", at), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("movie written: "), std::string::npos) << r.err;
    EXPECT_NE(runProgram("test -e '" + dir + "/full.mov'").status, 0);
    runProgram("rm -rf '" + dir + "'");
}

struct Cli {
    std::string args;
    int status;
    std::string out, err; // err: its beginning, after the "file in" line if any
};

TEST(RendererCommandLine, HelpUsageAndBadArgumentsNeedNoDisplay)
{
    const std::string movie = scene("movie_moving.iv");
    for (const char *program : {"qvRenderer", "qvRendererTest"}) {
        const std::string usage = std::string("Usage: ") + program +
                                  " [-t <startTime>] [-l <length>] [-s <speed>] [-o <output>] [-b] file.iv\n";
        auto error = [&](const std::string &what) { return std::string(program) + ": " + what + "\n" + usage; };
        const Cli cases[] = {
            {"-h", 0, usage, ""},
            {"--help", 0, usage, ""},
            {"-b -h " + movie, 0, usage, ""},
            {"", 1, "", usage},
            {"-b", 1, "", error("no scene file given")},
            {"-x " + movie, 1, "", error("unknown option -x")},
            {"--frames=3 " + movie, 1, "", error("unknown option --frames=3")},
            {movie + " -t", 1, "", error("option -t needs a value")},
            {"-l abc " + movie, 1, "", error("-l takes a length of 0 seconds or more, not 'abc'")},
            {"-l -1 " + movie, 1, "", error("-l takes a length of 0 seconds or more, not '-1'")},
            {"-l 2s " + movie, 1, "", error("-l takes a length of 0 seconds or more, not '2s'")},
            {"-t '' " + movie, 1, "", error("-t takes the start time in seconds, not ''")},
            {"-t 1e99 " + movie, 1, "", error("-t takes the start time in seconds, not '1e99'")},
            {"-s 0 " + movie, 1, "", error("-s takes a speed above 0, not '0'")},
            {"-s nan " + movie, 1, "", error("-s takes a speed above 0, not 'nan'")},
            {movie + " " + movie, 1, "", error("one scene file only, not 2")},
        };
        for (const Cli &c : cases) {
            ProgramResult r = runProgram("env -u DISPLAY '" + binaryPath(program) + "' " + c.args);
            EXPECT_EQ(r.status, c.status) << program << " " << c.args << "\n" << r.err;
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << program << " " << c.args << "\n" << r.out;
            if (c.out.empty()) {
                EXPECT_EQ(r.out, "") << program << " " << c.args;
            }
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << program << " " << c.args << "\n" << r.err;
        }
        // The usage explains every option.
        const std::string help = runProgram("'" + binaryPath(program) + "' --help").out;
        for (const char *option : {"-t <startTime>  ", "-l <length>  ", "-s <speed>  ", "-o <output>  ",
                                   "-b  ", "-F <format>  ", "-h, --help  ", "QV_VERBOSE", "130 or 143"})
            EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(RendererCommandLine, SceneFilesThatCannotBeRead)
{
    for (const char *program : {"qvRenderer", "qvRendererTest"}) {
        std::string path = binaryPath(program);
        std::string dir = makeTempDir();
        runProgram("printf 'Separator { Cube {' > '" + dir + "/broken.iv'");
        runProgram("printf 'not a scene' > '" + dir + "/text.iv'");
        runProgram("mkdir '" + dir + "/folder.iv'");
        const Cli cases[] = {
            {"-t 1 -l 2 -s 3 -o out.mv -F fmt '" + dir + "/missing.iv'", 1, "",
             "file in: " + dir + "/missing.iv\n" + program + ": cannot open scene file " + dir +
                 "/missing.iv: No such file or directory\n"},
            {"'" + dir + "/broken.iv'", 1, "", "file in: " + dir + "/broken.iv\n"},
            {"'" + dir + "/text.iv'", 1, "", "file in: " + dir + "/text.iv\n"},
            {"'" + dir + "/folder.iv'", 1, "",
             "file in: " + dir + "/folder.iv\n" + program + ": cannot open scene file " + dir +
                 "/folder.iv: Is a directory\n"},
        };
        for (const Cli &c : cases) {
            ProgramResult r = runProgram("'" + path + "' " + c.args);
            EXPECT_EQ(r.status, c.status) << program << " " << c.args << "\n" << r.err;
            EXPECT_EQ(r.out, c.out) << program << " " << c.args;
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << program << " " << c.args << "\n" << r.err;
            // Each names the file, none the standard input.
            EXPECT_EQ(r.err.find("<stdin>"), std::string::npos) << program << " " << c.args << "\n" << r.err;
            EXPECT_GE(countOccurrences(r.err, dir), 2) << program << " " << c.args << "\n" << r.err;
        }
        // Files that crash the scene library's reader: refused with the
        // line and the reason, before any window opens or render starts.
        for (const char *hostile : {"long_first_line.iv", "long_number.iv", "long_type_name.iv", "binary_blanks.iv",
                                    "use_at_end.iv", "engine_input.iv", "packedcolor_input.iv", "image_size.iv"}) {
            const std::string scene = sourcePath(std::string("tests/data/hostile/") + hostile);
            ProgramResult r = runProgram("cd '" + dir + "' && '" + path + "' -b '" + scene + "'");
            EXPECT_EQ(r.status, 1) << program << " " << hostile << "\n" << r.err;
            EXPECT_EQ(r.err.rfind("file in: " + scene + "\n" + program + ": cannot read scene file " + scene + ": line ",
                                  0),
                      0u)
                << program << " " << hostile << "\n" << r.err;
            EXPECT_EQ(countOccurrences(r.err, "\n"), 2) << r.err;
            EXPECT_FALSE(runProgram("test -e '" + dir + "/test.mv'").status == 0) << "a movie was started";
        }
        runProgram("rm -rf '" + dir + "'");
    }
}

} // namespace
