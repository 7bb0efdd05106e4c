// Opening and reading a 10-minute stereo 44.1 kHz file through the
// sound-file layer, per format, against sox decoding the same file to
// floats ("sox in -t f32 /dev/null"); for Opus and MP3, which this sox
// does not read, against ffmpeg ("ffmpeg -i in -f f32le /dev/null").
// For Opus also against ffmpeg decoding through libopus, the decoder
// libsndfile uses ("ffmpeg -c:a libopus -i in ...").
// Ratio = the peer's time / ours (above 1: faster than the peer). Each
// time is the best of three runs.
//
// bench_soundfile [seconds of sound, default 600]
#include "BenchTiming.h"

#include <soundfile/qvSoundFile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

double readThrough(const std::string &path, long long *frames)
{
    const double t0 = now();
    std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path.c_str()));
    if (f == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<float> buffer((size_t)4096 * (size_t)f->getChannels());
    long long n, total = 0;
    while ((n = f->readFrames(buffer.data(), 4096)) > 0)
        total += n;
    *frames = total;
    return now() - t0;
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    if (seconds < 1) {
        std::fprintf(stderr, "usage: bench_soundfile [seconds of sound]\n");
        return 2;
    }
    const std::string dir = makeTempDir();
    const std::string source = dir + "/source.wav";
    std::printf("making %d s of stereo 44.1 kHz sound in %s ...\n", seconds, dir.c_str());
    timed("sox -n -r 44100 -c 2 -b 16 " + source + " synth " + std::to_string(seconds) +
          " sine 200-8000 sine 440 gain -3");
    const struct {
        const char *name, *make;
        bool sox; // the peer is sox, else ffmpeg
    } formats[] = {
        {"s16.wav", "sox SRC -b 16 DST", true},
        {"f32.wav", "sox SRC -e float -b 32 DST", true},
        {"s16.aiff", "sox SRC DST", true},
        {"s16.flac", "sox SRC DST", true},
        {"vorbis.ogg", "ffmpeg -v error -i SRC -c:a libvorbis -q:a 3 DST", true},
        {"opus.opus", "ffmpeg -v error -i SRC -c:a libopus -b:a 96k DST", false},
        {"mp3.mp3", "ffmpeg -v error -i SRC -c:a libmp3lame -b:a 160k DST", false},
    };
    std::printf("%-12s %10s %10s %10s %8s\n", "format", "frames", "ours s", "peer s", "ratio");
    for (const auto &fmt : formats) {
        const std::string path = dir + "/" + fmt.name;
        std::string make = fmt.make;
        make.replace(make.find("SRC"), 3, source);
        make.replace(make.find("DST"), 3, path);
        timed(make);
        double ours = 1e30, peer = 1e30;
        long long frames = 0;
        for (int run = 0; run < 3; ++run) {
            ours = std::min(ours, readThrough(path, &frames));
            peer = std::min(peer, timed(fmt.sox ? "sox " + path + " -t f32 /dev/null"
                                                : "ffmpeg -v error -i " + path + " -f f32le -y /dev/null"));
        }
        std::printf("%-12s %10lld %10.3f %10.3f %8.2f (%s)\n", fmt.name, frames, ours, peer, peer / ours,
                    fmt.sox ? "sox" : "ffmpeg");
        if (std::string(fmt.name) == "opus.opus") {
            double libopus = 1e30;
            for (int run = 0; run < 3; ++run)
                libopus = std::min(libopus, timed("ffmpeg -v error -c:a libopus -i " + path +
                                                  " -f f32le -y /dev/null"));
            std::printf("%-12s %10s %10.3f %10.3f %8.2f (ffmpeg through libopus)\n", "", "", ours,
                        libopus, libopus / ours);
        }
        std::fflush(stdout);
        std::remove(path.c_str());
    }
    std::remove(source.c_str());
    runProgram("rmdir " + dir);
    return 0;
}
