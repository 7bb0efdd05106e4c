// The first frame of a movie the movie renderer makes of a scene, as a
// user renders it (qvRenderer -b -t <time> -l <length>), read back through ffmpeg
// as 640 x 480 RGB pixels.
#ifndef QV_RENDERED_FRAME_H
#define QV_RENDERED_FRAME_H

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

struct Rgb {
    int r, g, b;
};

struct RenderedFrame {
    static const int W = 640, H = 480;
    std::string rgb;

    Rgb at(int x, int y) const
    {
        const size_t k = ((size_t)y * W + x) * 3;
        return {(unsigned char)rgb[k], (unsigned char)rgb[k + 1], (unsigned char)rgb[k + 2]};
    }
    // Pixels of the rectangle (corners included) that pred accepts.
    template <class F> int count(int x0, int x1, int y0, int y1, F pred) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (pred(at(x, y)))
                    ++n;
        return n;
    }
};

// Renders the scene from a scene time on for length seconds in the working
// directory dir (a new one when empty); the movie keeps the name movie.mov
// there.
inline RenderedFrame renderFrame(const std::string &scene, const std::string &time,
                                 std::string dir = "", const std::string &length = "0")
{
    if (dir.empty())
        dir = makeTempDir();
    ProgramResult r = runProgram("cd '" + dir + "' && '" + binaryPath("qvRenderer") + "' -b -t " +
                                 time + " -l " + length + " -o movie.mov '" + scene + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    RenderedFrame f;
    f.rgb = runProgram("ffmpeg -v error -i '" + dir + "/movie.mov' -frames:v 1 -f rawvideo "
                       "-pix_fmt rgb24 -")
                .out;
    EXPECT_EQ(f.rgb.size(), (size_t)RenderedFrame::W * RenderedFrame::H * 3);
    if (f.rgb.size() != (size_t)RenderedFrame::W * RenderedFrame::H * 3)
        f.rgb.assign((size_t)RenderedFrame::W * RenderedFrame::H * 3, '\0');
    return f;
}

#endif
