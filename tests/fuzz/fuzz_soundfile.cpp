// Sound files through the sound-file layer: opened from a file, read as
// delivered (straight from the file where it can), then mixed to mono
// 16-bit and resampled as the audio node asks, with seeks to the start,
// the middle, the end and beyond.
#include "FuzzSupport.h"

#include <soundfile/qvSoundFile.h>

#include <algorithm>
#include <vector>

namespace {

volatile float sink;

// Reads up to count frames and checks what readFrames answers.
void readSome(qvSoundFile *f, long long count)
{
    const int frameSize = f->getVirtualFrameSize();
    if (frameSize <= 0)
        fuzzBroken("sound file delivers frames of no size");
    count = std::min<long long>(count, (1 << 20) / frameSize);
    std::vector<unsigned char> buffer((size_t)(count * frameSize));
    const long long n = f->readFrames(buffer.data(), count);
    if (n < -1 || n > count)
        fuzzBroken("readFrames answered more frames than asked for");
    float sum = 0.0f;
    if (n > 0 && f->getVirtualSampleFormat() == qvSoundFile::FLOAT32)
        for (long long i = 0; i < n * f->getVirtualChannels(); ++i)
            sum += ((const float *)buffer.data())[i];
    sink = sum;
}

void seekAround(qvSoundFile *f)
{
    const long long frames = f->getVirtualFrameCount();
    for (long long at : {frames / 2, frames - 1, frames, frames + 10, -1LL, 0LL}) {
        const long long r = f->seekFrame(at);
        if (r != -1 && r != at)
            fuzzBroken("seekFrame answered another frame");
        readSome(f, 300);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzzInputFile("input.sound", data, size);
    qvSoundFile *f = qvSoundFile::open(path.c_str());
    if (f == nullptr)
        return 0;
    if (f->getChannels() < 1 || !(f->getRate() > 0.0))
        fuzzBroken("sound file opened without channels or rate");
    readSome(f, 5000);
    seekAround(f);
    if (f->setVirtualChannels(1) == 0 && f->setVirtualSampleFormat(qvSoundFile::INT16) == 0) {
        readSome(f, 1000);
        seekAround(f);
    }
    if (f->setVirtualRate(44100.0, qvSoundFile::HIGH) == 0) {
        readSome(f, 1000);
        seekAround(f);
    }
    if (f->setVirtualChannels(2) == 0 && f->setVirtualSampleFormat(qvSoundFile::FLOAT32) == 0 &&
        f->setVirtualRate(11025.0, qvSoundFile::QUICK) == 0) {
        readSome(f, 1000);
        seekAround(f);
    }
    delete f;
    return 0;
}
