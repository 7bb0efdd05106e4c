/*
 * Opens an X window with a double-buffered RGBA GLX context, renders a scene into its back buffer
 * with the scene library's GL render action, and keeps a copy of the pixels for the tests to
 * inspect. All the setup happens in the constructor; any failure leaves the context null, so
 * isOpen answers false and render does nothing. render clears, draws, records the background as
 * bytes and reads back, so at and the counting methods see the latest frame. Before the first
 * render the pixel copy is empty and at answers the background everywhere.
 */
#include "TestWindow.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

struct TestWindow::Native {
    Display *display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    Colormap colormap = 0;
};

// The context is the last handle the constructor makes, so it alone tells whether setup finished.
bool TestWindow::isOpen() const { return native->context != nullptr; }

TestWindow::TestWindow(int w, int h) : width(w), height(h), native(new Native)
{
    // Far above the share groups the scene library's own windows number.
    static uint32_t nextCacheContext = 1u << 20;
    // Each window takes the next number, so no two windows share display lists or textures.
    cacheContext = nextCacheContext++;
    // References write straight into Native, so the destructor frees whatever a failed setup made.
    Display *&display = native->display;
    Window &window = native->window;
    GLXContext &context = native->context;
    Colormap &colormap = native->colormap;
    // A busy X server refuses connections now and then (its listen queue
    // is full): try again for a while before giving up.
    for (int attempt = 0; attempt < 300 && display == nullptr; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            usleep(100000);
    }
    if (display == nullptr)
        return;
    // Drawn into the back buffer and read from there: the back buffer is
    // the context's own, whatever other windows cover this one.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                        GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo *visual =
        glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr)
        return;
    Window root = RootWindow(display, visual->screen);
    // A colormap made for the chosen visual, which may differ from the root window's own.
    colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    XSetWindowAttributes swa{};
    swa.colormap = colormap;
    swa.border_pixel = 0;
    swa.event_mask = StructureNotifyMask;
    window = XCreateWindow(display, root, 0, 0, width, height, 0,
                           visual->depth, InputOutput, visual->visual,
                           CWBorderPixel | CWColormap | CWEventMask, &swa);
    XMapWindow(display, window);
    XEvent event;
    // Waiting for MapNotify, selected by StructureNotifyMask, makes the window mapped before the
    // first draw.
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    // No shared lists; True asks for direct rendering.
    context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    makeCurrent();
}

TestWindow::~TestWindow()
{
    Native *n = native;
    if (n->display != nullptr) {
        if (n->context != nullptr) {
            // The context is released before it is destroyed.
            glXMakeCurrent(n->display, None, nullptr);
            glXDestroyContext(n->display, n->context);
        }
        if (n->window != 0)
            XDestroyWindow(n->display, n->window);
        if (n->colormap != 0)
            XFreeColormap(n->display, n->colormap);
        XCloseDisplay(n->display);
    }
    delete n;
}

void TestWindow::makeCurrent()
{
    if (native->context != nullptr)
        glXMakeCurrent(native->display, native->window, native->context);
}

void TestWindow::render(SoNode *root, const SbColor &background)
{
    if (!isOpen())
        return;
    makeCurrent();
    glViewport(0, 0, width, height);
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SoGLRenderAction action(SbViewportRegion(width, height));
    action.setCacheContext(cacheContext);
    action.apply(root);
    glFinish();
    // Colour components round to bytes: 0.5 gives 0.5 * 255 + 0.5 = 128.
    backgroundPixel = Pixel{(uint8_t)(background[0] * 255 + 0.5f),
                            (uint8_t)(background[1] * 255 + 0.5f),
                            (uint8_t)(background[2] * 255 + 0.5f), 255};
    readBack();
}

void TestWindow::readBack()
{
    // Four bytes a pixel with alignment 1 keeps rows packed; GL returns the bottom row first,
    // which gives at its lower-left origin.
    pixels.assign((size_t)width * height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

TestWindow::Pixel TestWindow::at(int x, int y) const
{
    // Outside the window, or before any render, the background is answered.
    if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty())
        return backgroundPixel;
    const uint8_t *p = &pixels[((size_t)y * width + x) * 4];
    return Pixel{p[0], p[1], p[2], p[3]};
}

int TestWindow::countNotBackground() const
{
    // Pixel equality ignores alpha, so only the colour is compared.
    return count([this](const Pixel &p) { return !(p == backgroundPixel); });
}

std::vector<int> TestWindow::litColumns() const
{
    std::vector<int> columns;
    // One entry per column in increasing x; the scan of a column stops at its first lit pixel.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (!(at(x, y) == backgroundPixel)) {
                columns.push_back(x);
                break;
            }
    return columns;
}

void TestWindow::savePPM(const std::string &path) const
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    // PPM rows run top to bottom, so y counts down from the top row.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            Pixel p = at(x, y);
            std::fputc(p.r, f);
            std::fputc(p.g, f);
            std::fputc(p.b, f);
        }
    std::fclose(f);
}
