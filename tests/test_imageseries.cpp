// Image series as a scene meets them: an inline image and the frames of
// movies made by ffmpeg, published as the current texture image for the
// time in force, and the image display's window showing them.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <nodes/qvImageDisplay/qvImageView.h>
#include <qvSuiteAll.h>

#include <Inventor/SbColor.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/elements/SoTextureImageElement.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the texture image element holds where the probe stands.
struct Published {
    bool any = false;
    SbVec2s size{0, 0};
    int components = 0;
    int wrapS = 0, wrapT = 0, model = 0;
    std::vector<unsigned char> bytes;
};

SoCallbackAction::Response probeCB(void *data, SoCallbackAction *action, const SoNode *)
{
    Published *p = (Published *)data;
    SbColor blend;
    const unsigned char *bytes = SoTextureImageElement::get(
        action->getState(), p->size, p->components, p->wrapS, p->wrapT, p->model, blend);
    p->any = bytes != nullptr && p->size[0] > 0 && p->size[1] > 0;
    if (p->any)
        p->bytes.assign(bytes, bytes + (size_t)p->size[0] * p->size[1] * p->components);
    return SoCallbackAction::CONTINUE;
}

// A scene of a clock, the nodes given and a probe after them.
class Scene {
  public:
    explicit Scene(const std::string &nodes)
    {
        root = readSceneString("#Inventor V2.1 ascii\nSeparator { qvTime { } " + nodes +
                               " Info { string \"probe\" } }");
        if (root == nullptr)
            return;
        root->ref();
        clock = (qvTime *)find(qvTime::getClassTypeId());
        file = (qvDataImageFile *)find(qvDataImageFile::getClassTypeId());
        display = (qvImageDisplay *)find(qvImageDisplay::getClassTypeId());
    }
    ~Scene()
    {
        if (root != nullptr)
            root->unref();
    }
    SoNode *find(SoType type)
    {
        SoSearchAction search;
        search.setType(type);
        search.apply(root);
        return search.getPath() != nullptr ? search.getPath()->getTail() : nullptr;
    }
    // A callback traversal at the time given (seconds as the scene file
    // writes them).
    Published at(double seconds)
    {
        clock->time.setValue(SbTime(seconds));
        Published p;
        SoCallbackAction action;
        action.addPreCallback(SoInfo::getClassTypeId(), probeCB, &p);
        action.apply(root);
        return p;
    }
    void boundingBoxAt(double seconds)
    {
        clock->time.setValue(SbTime(seconds));
        SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
        bbox.apply(root);
    }

    SoSeparator *root = nullptr;
    qvTime *clock = nullptr;
    qvDataImageFile *file = nullptr;
    qvImageDisplay *display = nullptr;
};

struct Movie {
    std::string path;
    int width, height;
    const char *rate;
};

// ffmpeg's test pictures, 10.5 s long: H.264 in MPEG-4 at 25 frames a
// second (263 frames, 10.52 s), Motion JPEG in QuickTime at 30000/1001
// (315 frames, 10.5105 s).
class ImageSeries : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        qvTestInit();
        dir = new std::string(makeTempDir());
        m25 = new Movie{*dir + "/m25.mp4", 160, 120, "25"};
        m2997 = new Movie{*dir + "/m2997.mov", 128, 96, "30000/1001"};
        make(*m25, "-c:v libx264 -pix_fmt yuv420p");
        make(*m2997, "-c:v mjpeg -q:v 3");
    }
    static void TearDownTestSuite()
    {
        runProgram("rm -rf '" + *dir + "'");
        delete m25;
        delete m2997;
        delete dir;
    }
    static void make(const Movie &m, const std::string &codec)
    {
        ProgramResult r = runProgram("ffmpeg -v error -y -f lavfi -i testsrc=size=" +
                                     std::to_string(m.width) + "x" + std::to_string(m.height) +
                                     ":rate=" + m.rate + " -t 10.5 " + codec + " '" + m.path + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static std::string fileNode(const Movie &m)
    {
        return "qvDataImageFile { filename \"" + m.path + "\" }";
    }

    static std::string *dir;
    static Movie *m25, *m2997;
};
std::string *ImageSeries::dir;
Movie *ImageSeries::m25;
Movie *ImageSeries::m2997;

// ffmpeg's own decode of frame k as bytes A, B, G, R, rows bottom-up.
std::vector<unsigned char> ffmpegFrame(const Movie &m, int k)
{
    ProgramResult r = runProgram("ffmpeg -v error -i '" + m.path + "' -vf 'select=eq(n\\," +
                                 std::to_string(k) + "),vflip' -vframes 1 -f rawvideo -pix_fmt abgr -");
    return std::vector<unsigned char>(r.out.begin(), r.out.end());
}

// Mean difference of two images' colour bytes.
double meanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs((int)a[i] - (int)b[i]);
    return sum / (double)a.size();
}

TEST_F(ImageSeries, InlineImageIsPublishedWithWrapOne)
{
    Scene s("qvDataImage { data 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff }");
    ASSERT_NE(s.root, nullptr);
    Published p = s.at(0);
    ASSERT_TRUE(p.any);
    EXPECT_EQ(p.size, SbVec2s(2, 2));
    EXPECT_EQ(p.components, 3);
    EXPECT_EQ(p.wrapS, 1);
    EXPECT_EQ(p.wrapT, 1);
    EXPECT_EQ(p.model, 1);
    const std::vector<unsigned char> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(p.bytes, expected);

    // An ignored image is not published.
    ((qvDataImage *)s.find(qvDataImage::getClassTypeId()))->data.setIgnored(TRUE);
    EXPECT_FALSE(s.at(0).any);
}

TEST_F(ImageSeries, FrameForTimeUsesExactRateAndLength)
{
    struct Case {
        Movie *movie;
        double time;
        int frame; // -1: nothing published
    } cases[] = {
        {m25, 0.0, -1},      {m25, 0.001, 0},    {m25, 0.039, 0},     {m25, 0.04, 1},
        {m25, 9.99, 249},    {m25, 10.0, 250},   {m25, 10.2, 255},    {m25, 10.45, 261},
        {m25, 10.5, 262},    {m25, 10.519, 262}, {m25, 10.52, -1},    {m25, 11.0, -1},
        {m25, -1.0, -1},     {m25, 1e6, -1},
        // 29.97 frames a second, not 29: 10 s is frame 299, not 290.
        {m2997, 1.0, 29},    {m2997, 5.005, 150}, {m2997, 5.004, 149}, {m2997, 10.0, 299},
        {m2997, 10.51, 314}, {m2997, 10.511, -1},
    };
    for (const Case &c : cases) {
        Scene s(fileNode(*c.movie));
        ASSERT_NE(s.root, nullptr);
        Published p = s.at(c.time);
        const std::string what = c.movie->path + " at " + std::to_string(c.time);
        if (c.frame < 0) {
            EXPECT_FALSE(p.any) << what << " published frame " << p.wrapS;
            continue;
        }
        ASSERT_TRUE(p.any) << what;
        EXPECT_EQ(p.wrapS, c.frame) << what;
        EXPECT_EQ(s.file->getFrameRead(), c.frame) << what;
        EXPECT_EQ(p.size, SbVec2s((short)c.movie->width, (short)c.movie->height)) << what;
        EXPECT_EQ(p.components, 4) << what;
    }

    // Each frame's start as a renderer reckons it, rounded to the
    // microsecond, shows that frame.
    Scene s(fileNode(*m2997));
    for (int k = 1; k < 315; ++k)
        ASSERT_EQ(s.at(k * 1001 / 30000.0).wrapS, k);
}

TEST_F(ImageSeries, PublishedPixelsAreTheFrameOfThatIndex)
{
    for (Movie *m : {m25, m2997}) {
        Scene s(fileNode(*m));
        for (double t : {0.5, 10.45}) {
            Published p = s.at(t);
            ASSERT_TRUE(p.any) << m->path << " at " << t;
            const double here = meanDifference(p.bytes, ffmpegFrame(*m, p.wrapS));
            const double next = meanDifference(p.bytes, ffmpegFrame(*m, p.wrapS + 1));
            EXPECT_LT(here, 1.0) << m->path << " frame " << p.wrapS;
            // Test pictures change little from frame to frame (a counter and
            // a moving stripe): the frame is nearer its own decode than half
            // the way to the next one.
            EXPECT_LT(2 * here, next) << m->path << " frame " << p.wrapS;
        }
    }
}

TEST_F(ImageSeries, FrameIsReadOncePerFrameAndInOrder)
{
    Scene s(fileNode(*m25));
    s.at(2.001);
    s.at(2.02);
    s.at(2.039);
    EXPECT_EQ(s.file->getFramesReadCount(), 1);
    // Playing on: each frame once, published in turn.
    for (int k = 51; k < 120; ++k) {
        Published a = s.at(k / 25.0 + 0.005);
        Published b = s.at(k / 25.0 + 0.03);
        ASSERT_TRUE(a.any && b.any) << k;
        EXPECT_EQ(a.wrapS, k);
        EXPECT_EQ(b.wrapS, k);
    }
    EXPECT_EQ(s.file->getFramesReadCount(), 1 + 69);
    // Back to a frame read before: read again, it is no longer in data.
    EXPECT_EQ(s.at(2.01).wrapS, 50);
    EXPECT_EQ(s.file->getFramesReadCount(), 71);
}

TEST_F(ImageSeries, ChangedFilenameOpensTheOtherMovie)
{
    Scene s(fileNode(*m25));
    EXPECT_EQ(s.at(10.0).wrapS, 250);
    s.file->filename.setValue(m2997->path.c_str());
    Published p = s.at(10.0);
    ASSERT_TRUE(p.any);
    EXPECT_EQ(p.wrapS, 299);
    EXPECT_EQ(p.size, SbVec2s(128, 96));
    EXPECT_LT(meanDifference(p.bytes, ffmpegFrame(*m2997, 299)), 1.0);
    // And back, though the frame number is the same as the last one read.
    s.file->filename.setValue(m25->path.c_str());
    s.at(10.0);
    s.file->filename.setValue(m2997->path.c_str());
    p = s.at(10.0);
    EXPECT_EQ(p.size, SbVec2s(128, 96));
    EXPECT_LT(meanDifference(p.bytes, ffmpegFrame(*m2997, 299)), 1.0);
}

TEST_F(ImageSeries, FileThatIsNoMovieWarnsOnceAndPublishesNothing)
{
    const std::string text = *dir + "/notes.txt";
    std::ofstream(text) << "not a movie\n";
    const std::string missing = *dir + "/missing.mov";
    for (const std::string &name : {text, missing, *dir}) {
        // An earlier image stays current.
        Scene s("qvDataImage { data 1 1 1 0x80 } qvDataImageFile { filename \"" + name + "\" }");
        testing::internal::CaptureStderr();
        std::vector<Published> seen;
        for (int i = 0; i < 5; ++i)
            seen.push_back(s.at(1.0 + i * 0.1));
        std::string err = testing::internal::GetCapturedStderr();
        err += flushWarningRepeats();
        const std::string warning = "WARNING!  file '" + name + "' in field 'filename' is not a movie!";
        EXPECT_EQ(countOccurrences(err, warning), 2) << err; // the line and its repeats
        // The warning goes on with the reader's reason.
        const std::string line = err.substr(0, err.find('\n'));
        EXPECT_EQ(line.find(warning + " ("), line.find(warning)) << line;
        EXPECT_EQ(repeatCount(err, line.substr(line.find(warning))), 4) << err;
        for (const Published &p : seen) {
            ASSERT_TRUE(p.any) << name;
            EXPECT_EQ(p.size, SbVec2s(1, 1)) << name;
            EXPECT_EQ(p.wrapS, 1) << name;
        }
    }
}

TEST_F(ImageSeries, MovieAfterAFileThatIsNone)
{
    const std::string text = *dir + "/later.mov";
    std::ofstream(text) << "soon a movie\n";
    Scene s("qvDataImageFile { filename \"" + text + "\" }");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.at(1.0).any);
    testing::internal::GetCapturedStderr();
    // The file is replaced by a movie: it is tried again.
    ASSERT_EQ(runProgram("cp '" + m25->path + "' '" + text + "'").status, 0);
    EXPECT_EQ(s.at(1.0).wrapS, 25);
}

// The display's window, read back from the X server.
class ImageDisplay : public ImageSeries {
  protected:
    static void SetUpTestSuite()
    {
        ImageSeries::SetUpTestSuite();
        motif::topLevel("test_imageseries");
    }

    // The window's pixels as R, G, B, top row first; empty when it has none.
    static std::vector<unsigned char> windowPixels(qvImageDisplay *display, int &w, int &h)
    {
        std::vector<unsigned char> rgb;
        if (display->getViewer() == nullptr || display->getViewer()->baseWidget() == nullptr)
            return rgb;
        Widget area = display->getViewer()->baseWidget();
        if (!XtIsRealized(area))
            return rgb;
        Display *d = XtDisplay(area);
        XRaiseWindow(d, XtWindow(display->getShell()));
        motif::settle(10);
        XWindowAttributes a;
        XGetWindowAttributes(d, XtWindow(area), &a);
        XImage *image = XGetImage(d, XtWindow(area), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return rgb;
        w = a.width;
        h = a.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                rgb.push_back((unsigned char)(p >> 16));
                rgb.push_back((unsigned char)(p >> 8));
                rgb.push_back((unsigned char)p);
            }
        XDestroyImage(image);
        return rgb;
    }

    // The published image (bytes A, B, G, R bottom-up, or R, G, B) as
    // R, G, B top row first.
    static std::vector<unsigned char> asShown(const Published &p)
    {
        std::vector<unsigned char> rgb;
        const int w = p.size[0], h = p.size[1], n = p.components;
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const unsigned char *q = &p.bytes[((size_t)y * w + x) * n];
                if (n == 4)
                    rgb.insert(rgb.end(), {q[3], q[2], q[1]});
                else
                    rgb.insert(rgb.end(), {q[0], q[1], q[2]});
            }
        return rgb;
    }

    // The window shows the image, retried while the server catches up.
    static void expectShows(qvImageDisplay *display, const Published &p, const std::string &what)
    {
        std::vector<unsigned char> shown;
        int w = 0, h = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            shown = windowPixels(display, w, h);
            if (w == p.size[0] && h == p.size[1] && shown == asShown(p))
                break;
        }
        EXPECT_EQ(w, p.size[0]) << what;
        EXPECT_EQ(h, p.size[1]) << what;
        EXPECT_TRUE(shown == asShown(p)) << what << ": the window shows another picture";
    }
};

TEST_F(ImageDisplay, NoWindowWithoutAnImage)
{
    Scene s("qvImageDisplay { }");
    s.boundingBoxAt(1.0);
    s.at(1.0);
    EXPECT_EQ(s.display->getShell(), nullptr);
    EXPECT_EQ(s.display->getViewer(), nullptr);
    // Outside the movie there is no image either.
    Scene m(fileNode(*m25) + " qvImageDisplay { }");
    m.boundingBoxAt(0.0);
    m.boundingBoxAt(20.0);
    EXPECT_EQ(m.display->getShell(), nullptr);
}

TEST_F(ImageDisplay, WindowShowsTheCurrentFrame)
{
    Scene s(fileNode(*m25) + " qvImageDisplay { }");
    s.boundingBoxAt(4.0);
    ASSERT_NE(s.display->getShell(), nullptr);
    motif::settle();
    expectShows(s.display, s.at(4.0), "frame 100");
    motif::screenshot(s.display->getShell(), "imagedisplay_frame100");

    // The next frame: a bounding-box traversal updates the window.
    s.boundingBoxAt(7.3);
    Published p = s.at(7.3);
    ASSERT_EQ(p.wrapS, 182);
    expectShows(s.display, p, "frame 182");

    // Another movie of another size: the window follows it.
    s.file->filename.setValue(m2997->path.c_str());
    s.boundingBoxAt(7.3);
    p = s.at(7.3);
    ASSERT_EQ(p.wrapS, 218);
    expectShows(s.display, p, "the other movie's frame 218");
    motif::screenshot(s.display->getShell(), "imagedisplay_other_movie");
}

TEST_F(ImageDisplay, InlineImageShownWithLowerLeftOrigin)
{
    Scene s("qvDataImage { data 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff } qvImageDisplay { }");
    s.boundingBoxAt(1.0);
    ASSERT_NE(s.display->getShell(), nullptr);
    motif::settle();
    int w = 0, h = 0;
    std::vector<unsigned char> shown;
    const std::vector<unsigned char> expected = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    for (int attempt = 0; attempt < 20 && shown != expected; ++attempt)
        shown = windowPixels(s.display, w, h);
    EXPECT_EQ(shown, expected) << "blue and white on top, red and green below";
}

} // namespace
