// Sound files with known content for the sound tests, and reading back
// what the paced device recorded.
#ifndef QV_TEST_SOUND_FILES_H
#define QV_TEST_SOUND_FILES_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

enum SoundFileKind { WaveFile, AiffcFile };

// Writes interleaved float frames as a float WAVE (or AIFF-C) file, byte
// by byte, so that any rate the header can hold can be written.
inline bool writeSoundFile(const std::string &path, int channels, double rate,
                           const std::vector<float> &samples, SoundFileKind kind = WaveFile)
{
    std::vector<unsigned char> b;
    auto text = [&](const char *t) { b.insert(b.end(), t, t + 4); };
    auto little = [&](uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    auto big = [&](uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    const uint32_t frames = (uint32_t)(samples.size() / (size_t)channels);
    const uint32_t dataBytes = (uint32_t)(samples.size() * 4);
    if (kind == WaveFile) {
        text("RIFF");
        little(4 + 24 + 12 + 8 + dataBytes, 4);
        text("WAVE");
        text("fmt ");
        little(16, 4);
        little(3, 2);
        little((uint32_t)channels, 2);
        little((uint32_t)rate, 4);
        little((uint32_t)rate * 4 * (uint32_t)channels, 4);
        little(4 * (uint32_t)channels, 2);
        little(32, 2);
        text("fact");
        little(4, 4);
        little(frames, 4);
        text("data");
        little(dataBytes, 4);
        for (float x : samples) {
            uint32_t v;
            std::memcpy(&v, &x, 4);
            little(v, 4);
        }
    } else {
        // The rate as an 80-bit extended float.
        unsigned exponent = 0;
        uint64_t mantissa = 0;
        if (std::isinf(rate)) {
            exponent = 0x7fff;
        } else if (rate > 0.0) {
            int e = 0;
            const double m = std::frexp(rate, &e);
            exponent = (unsigned)(e - 1 + 16383);
            mantissa = (uint64_t)std::ldexp(m, 64);
        }
        text("FORM");
        big(4 + 12 + 8 + 24 + 16 + dataBytes, 4);
        text("AIFC");
        text("FVER");
        big(4, 4);
        big(0xA2805140u, 4);
        text("COMM");
        big(24, 4);
        big((uint32_t)channels, 2);
        big(frames, 4);
        big(32, 2);
        big(exponent, 2);
        big(mantissa, 8);
        text("fl32");
        big(0, 2); // an empty compression name, padded
        text("SSND");
        big(8 + dataBytes, 4);
        big(0, 8);
        for (float x : samples) {
            uint32_t v;
            std::memcpy(&v, &x, 4);
            big(v, 4);
        }
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// A test signal: channel c of frame i, distinct everywhere, within -1 ... 1.
inline float testSample(long i, int c)
{
    return 0.6f * (float)std::sin(0.013 * (double)i * (c + 1) + 0.7 * c) +
           0.3f * (float)std::sin(0.00091 * (double)i + c);
}

inline std::vector<float> testSignal(long frames, int channels)
{
    std::vector<float> s((size_t)(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[(size_t)(i * channels + c)] = testSample(i, c);
    return s;
}

// Raw native floats (the paced device's recordings, sox's "-t f32").
inline std::vector<float> readFloats(const std::string &path)
{
    std::vector<float> v;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return v;
    float buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, sizeof(float), 4096, f)) > 0)
        v.insert(v.end(), buffer, buffer + n);
    std::fclose(f);
    return v;
}

// A sound file's frames as sox decodes them (native floats, interleaved).
inline std::vector<float> soxFloats(const std::string &path)
{
    std::vector<float> v;
    FILE *p = popen(("sox '" + path + "' -t f32 - 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return v;
    float buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, sizeof(float), 4096, p)) > 0)
        v.insert(v.end(), buffer, buffer + n);
    pclose(p);
    return v;
}

#endif
