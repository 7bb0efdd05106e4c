/*
 * Displays an 8-bit-per-channel image in a Motif drawing area by converting it to an XImage for a
 * TrueColor visual and copying that into the window. The constructor finds the visual, from the
 * nearest shell or else the screen default, and fills per-channel pixel tables. setImage rebuilds
 * the XImage when the size changes and fills it, and paint copies it to the window. The expose
 * callback repaints. The widget's destroy callback frees the GC and clears area, which the other
 * methods check before touching X.
 */
#include <nodes/qvImageDisplay/qvImageView.h>

#include <qvDebug.h>

#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// The value v (0..255) placed in the bits of mask.
inline unsigned long channel(unsigned v, unsigned long mask)
{
    // Finds the mask's lowest set bit and the length of its run, then scales v to that many bits.
    // For a mask of 0xf800 (5 bits at shift 11), v = 255 gives 255 >> 3 = 31, which shifted
    // becomes 0xf800.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    const unsigned long scaled = bits >= 8 ? (unsigned long)v << (bits - 8) : v >> (8 - bits);
    return (scaled << shift) & mask;
}

} // namespace

qvImageView::qvImageView(const char *name, Widget parent)
    : area(nullptr), visual(nullptr), image(nullptr), gc(nullptr), width(0), height(0),
      trueColor(false)
{
    area = XtVaCreateWidget(name, xmDrawingAreaWidgetClass, parent,
                            XmNmarginWidth, 0, XmNmarginHeight, 0,
                            XmNresizePolicy, XmRESIZE_ANY,
                            XmNbackground, BlackPixelOfScreen(XtScreen(parent)),
                            XmNwidth, 1, XmNheight, 1, NULL);
    XtAddCallback(area, XmNexposeCallback, exposeCB, this);
    XtAddCallback(area, XmNdestroyCallback, destroyCB, this);

    // The nearest shell's visual is the one the area's window will use.
    for (Widget w = area; w != nullptr && visual == nullptr; w = XtParent(w))
        if (XtIsShell(w))
            XtVaGetValues(w, XmNvisual, &visual, NULL);
    if (visual == nullptr)
        visual = DefaultVisualOfScreen(XtScreen(area));
    XVisualInfo want;
    want.visualid = XVisualIDFromVisual(visual);
    int found = 0;
    XVisualInfo *info = XGetVisualInfo(XtDisplay(area), VisualIDMask, &want, &found);
    // Only TrueColor visuals get tables. On any other visual trueColor stays false and setImage
    // refuses every image.
    if (info != nullptr && found > 0 && info->c_class == TrueColor) {
        trueColor = true;
        for (unsigned v = 0; v < 256; ++v) {
            red[v] = channel(v, info->red_mask);
            green[v] = channel(v, info->green_mask);
            blue[v] = channel(v, info->blue_mask);
        }
    }
    if (info != nullptr)
        XFree(info);
}

qvImageView::~qvImageView()
{
    freeImage();
    if (area != nullptr) {
        XtRemoveCallback(area, XmNdestroyCallback, destroyCB, this);
        XtRemoveCallback(area, XmNexposeCallback, exposeCB, this);
    }
    if (gc != nullptr && area != nullptr)
        XFreeGC(XtDisplay(area), gc);
}

void qvImageView::destroyCB(Widget, XtPointer self, XtPointer)
{
    qvImageView *view = (qvImageView *)self;
    // The display is read while area is still set. Clearing gc and area here keeps the destructor
    // from removing callbacks or freeing the GC a second time.
    if (view->gc != nullptr)
        XFreeGC(XtDisplay(view->area), view->gc);
    view->gc = nullptr;
    view->area = nullptr;
}

void qvImageView::freeImage()
{
    if (image != nullptr)
        XDestroyImage(image); // frees its data too
    image = nullptr;
}

bool qvImageView::makeImage(int w, int h)
{
    freeImage();
    Display *display = XtDisplay(area);
    int depth = 0;
    XtVaGetValues(area, XmNdepth, &depth, NULL);
    // A null data pointer with 32-bit line padding lets Xlib compute bytes_per_line, which then
    // sizes the zeroed buffer allocated below.
    image = XCreateImage(display, visual, (unsigned)depth, ZPixmap, 0, nullptr, (unsigned)w,
                         (unsigned)h, 32, 0);
    if (image == nullptr)
        return false;
    image->data = (char *)std::calloc((size_t)image->bytes_per_line, (size_t)h);
    if (image->data == nullptr) {
        XDestroyImage(image);
        image = nullptr;
        return false;
    }
    return true;
}

bool qvImageView::setImage(const unsigned char *pixels, int w, int h, int components)
{
    if (area == nullptr || pixels == nullptr || w <= 0 || h <= 0 || components < 1 ||
        components > 4)
        return false;
    if (!trueColor) {
        QV_WARNING("qvImageView: images are shown on TrueColor visuals only");
        return false;
    }
    // The XImage is rebuilt only when the size changes. On failure width and height drop to 0, so
    // the next call rebuilds again.
    if (image == nullptr || w != width || h != height) {
        if (!makeImage(w, h)) {
            QV_WARNING("qvImageView: no memory for an image of " << w << " x " << h << " pixels");
            width = height = 0;
            return false;
        }
        width = w;
        height = h;
        XtVaSetValues(area, XmNwidth, (Dimension)w, XmNheight, (Dimension)h, NULL);
    }
    // Rows bottom-up in the pixels, top-down in the X image.
    for (int y = 0; y < h; ++y) {
        // Source rows are packed at w * components bytes each. For h = 4, X row 0 reads source row
        // 3.
        const unsigned char *p = pixels + (size_t)(h - 1 - y) * w * components;
        for (int x = 0; x < w; ++x, p += components) {
            unsigned r, g, b;
            switch (components) {
            // Four components take red, green and blue from p[3], p[2] and p[1]. One or two
            // components use the first byte as grey.
            case 4: r = p[3]; g = p[2]; b = p[1]; break;
            case 3: r = p[0]; g = p[1]; b = p[2]; break;
            default: r = g = b = p[0]; break;
            }
            XPutPixel(image, x, y, red[r] | green[g] | blue[b]);
        }
    }
    return true;
}

void qvImageView::paint()
{
    if (area == nullptr || image == nullptr || !XtIsRealized(area))
        return;
    Display *display = XtDisplay(area);
    Window window = XtWindow(area);
    if (gc == nullptr)
        gc = XCreateGC(display, window, 0, nullptr);
    Dimension areaHeight = 0;
    XtVaGetValues(area, XmNheight, &areaHeight, NULL);
    // The image's lower-left corner at the window's.
    const int top = (int)areaHeight - height;
    XPutImage(display, window, gc, image, 0, 0, 0, top, (unsigned)width, (unsigned)height);
    XFlush(display);
}

void qvImageView::exposeCB(Widget, XtPointer self, XtPointer)
{
    ((qvImageView *)self)->paint();
}

void qvImageView::show()
{
    if (area != nullptr)
        XtManageChild(area);
}
