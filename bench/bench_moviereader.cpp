// Movie reading: frames per second of reading every frame of a 640 x 480
// H.264 movie in order through mvReadFrames (decode and conversion to
// ABGR), and of a qvDataImageFile stepped through it frame by frame by
// scene time, against ffmpeg decoding the same movie to nothing, in one run;
// and the cost of reading random frames against decoding one key-frame
// interval.
//   bench_moviereader [seconds] [key-frame interval]
#include "BenchTiming.h"
#include "TestSupport.h"

#include <movie/movie.h>
#include <nodes/qvDataImageFile.h>
#include <nodes/qvSuite.h>
#include <nodes/qvTime.h>

#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

MVid openTrack(const std::string &path, MVid &movie)
{
    MVid track = nullptr;
    if (mvOpenFile(path.c_str(), MV_MODE_READ, &movie) != DM_SUCCESS ||
        mvFindTrackByMedium(movie, DM_IMAGE, &track) != DM_SUCCESS) {
        std::fprintf(stderr, "%s\n", mvGetErrorStr(mvGetErrno()));
        std::exit(1);
    }
    return track;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    int interval = argc > 2 ? std::atoi(argv[2]) : 25;
    std::string dir = makeTempDir();
    std::string path = dir + "/bench.mp4";
    timed("ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -t " + std::to_string(seconds) +
          " -c:v libx264 -g " + std::to_string(interval) + " -pix_fmt yuv420p '" + path + "'");

    // In order, best of three each, taken in turns.
    double ours = 1e9, theirs = 1e9, opening = 1e9;
    long long frames = 0;
    for (int round = 0; round < 3; ++round) {
        double t0 = now();
        MVid movie = nullptr;
        MVid track = openTrack(path, movie);
        double t1 = now();
        frames = mvGetTrackLength(track);
        std::vector<unsigned char> frame((size_t)mvGetImageWidth(track) * mvGetImageHeight(track) * 4);
        for (MVframe k = 0; k < frames; ++k)
            if (mvReadFrames(track, k, 1, frame.size(), frame.data()) != DM_SUCCESS) {
                std::fprintf(stderr, "frame %lld: %s\n", k, mvGetErrorStr(mvGetErrno()));
                return 1;
            }
        mvClose(movie);
        double t2 = now();
        opening = std::min(opening, t1 - t0);
        ours = std::min(ours, t2 - t0);
        theirs = std::min(theirs, timed("ffmpeg -v error -i '" + path + "' -f null -"));
    }
    // The node: a callback traversal at the start of each frame's time.
    SoDB::init();
    qvSuite::initClasses();
    double node = 1e9;
    long long nodeFrames = 0;
    for (int round = 0; round < 3; ++round) {
        SoSeparator *root = new SoSeparator;
        root->ref();
        qvTime *clock = new qvTime;
        qvDataImageFile *file = new qvDataImageFile;
        file->filename = path.c_str();
        root->addChild(clock);
        root->addChild(file);
        double t0 = now();
        SoCallbackAction action;
        for (long long k = 0; k < frames; ++k) {
            clock->time.setValue(SbTime((k + 0.5) / 25.0));
            action.apply(root);
        }
        node = std::min(node, now() - t0);
        nodeFrames = file->getFramesReadCount();
        root->unref();
    }
    std::printf("in order, %lld frames 640 x 480 H.264:\n", frames);
    std::printf("  qvDataImageFile %6.1f fps (%.3f s, %lld frames read; ratio %.2f to ffmpeg's)\n",
                frames / node, node, nodeFrames, theirs / node);
    std::printf("  mvReadFrames   %7.1f fps (%.3f s, of which opening %.3f s)\n", frames / ours, ours,
                opening);
    std::printf("  ffmpeg -f null %7.1f fps (%.3f s)\n", frames / theirs, theirs);
    std::printf("  ratio %.2f (ours / ffmpeg's)\n", theirs / ours);

    // Random frames, each read after a jump, against decoding one key-frame
    // interval in order.
    MVid movie = nullptr;
    MVid track = openTrack(path, movie);
    std::vector<unsigned char> frame((size_t)mvGetImageWidth(track) * mvGetImageHeight(track) * 4);
    mvReadFrames(track, 0, 1, frame.size(), frame.data());
    double t0 = now();
    for (MVframe k = 1; k < interval; ++k)
        mvReadFrames(track, k, 1, frame.size(), frame.data());
    double intervalTime = (now() - t0) * interval / (interval - 1);
    std::mt19937 random(16);
    std::uniform_int_distribution<long long> pick(0, frames - 1);
    const int jumps = 60;
    double worst = 0.0, total = 0.0;
    for (int i = 0; i < jumps; ++i) {
        MVframe k = pick(random);
        double t = now();
        if (mvReadFrames(track, k, 1, frame.size(), frame.data()) != DM_SUCCESS) {
            std::fprintf(stderr, "frame %lld: %s\n", k, mvGetErrorStr(mvGetErrno()));
            return 1;
        }
        t = now() - t;
        total += t;
        worst = std::max(worst, t);
    }
    mvClose(movie);
    std::printf("random access (key frame every %d frames):\n", interval);
    std::printf("  one key-frame interval in order %.1f ms\n", intervalTime * 1e3);
    std::printf("  a random frame: mean %.1f ms, worst %.1f ms (%.2f x the interval)\n",
                total / jumps * 1e3, worst * 1e3, worst / intervalTime);
    runProgram("rm -rf '" + dir + "'");
    return 0;
}
