// A Motif drawing area that shows an image unscaled, its first row at the
// bottom (lower-left origin), anchored at the window's lower-left corner.
// Pixels of four components are bytes A, B, G, R (the movie frames);
// three are R, G, B; two luminance and alpha; one luminance. Alpha is not
// shown. setImage converts the pixels at once, so the view keeps nothing
// of the caller's; exposures repaint from that copy.
#ifndef QV_IMAGE_VIEW_H
#define QV_IMAGE_VIEW_H

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

class qvImageView {
  public:
    // A drawing area named name in parent, unmanaged.
    qvImageView(const char *name, Widget parent);
    ~qvImageView();
    qvImageView(const qvImageView &) = delete;
    qvImageView &operator=(const qvImageView &) = delete;

    Widget baseWidget() const { return area; }

    // Takes the image of width x height pixels of components bytes each;
    // the area is sized to it when the size changes. False (nothing
    // taken) for a size or component count it cannot show.
    bool setImage(const unsigned char *pixels, int width, int height, int components);
    // Draws the image now, when the area has a window.
    void paint();
    void show();

    int getWidth() const { return width; }
    int getHeight() const { return height; }

  private:
    static void exposeCB(Widget, XtPointer self, XtPointer);
    static void destroyCB(Widget, XtPointer self, XtPointer);
    bool makeImage(int width, int height);
    void freeImage();

    Widget area;
    Visual *visual;
    XImage *image;
    GC gc;
    int width, height;
    // Pixel bits of each channel value on the visual (TrueColor).
    unsigned long red[256], green[256], blue[256];
    bool trueColor;
};

#endif
