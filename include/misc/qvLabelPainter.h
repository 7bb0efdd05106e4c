// Draws labels for a shape during one rendering: each string set by the
// shared label font, screen-aligned at a 3-D anchor point, aligned to it
// and moved by whole pixels, so that glyphs land on the pixel grid. The
// label takes the depth of its anchor and is drawn with blending; its
// clear pixels write nothing.
#ifndef QV_LABEL_PAINTER_H
#define QV_LABEL_PAINTER_H

#include <Inventor/SbColor.h>
#include <Inventor/SbLinear.h>

#include <memory>
#include <string>
#include <utility>

class SoState;
class qvLabelFont;

class qvLabelPainter {
  public:
    enum HAlign { LEFT, CENTER, RIGHT };
    enum VAlign { TOP, MIDDLE, BOTTOM };

    // A label's place in window pixels (origin at the lower left).
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // True when the boxes come closer than gap pixels.
        bool overlaps(const Box &other, float gap) const;
    };

    // The state's matrices and viewport, and labels of size pixels.
    qvLabelPainter(SoState *state, float size);
    ~qvLabelPainter();
    qvLabelPainter(const qvLabelPainter &) = delete;
    qvLabelPainter &operator=(const qvLabelPainter &) = delete;

    bool hasFont() const;
    int getSize() const { return size; }
    int lineHeight() const;
    // Width and height of a label in pixels (0 without a font).
    std::pair<int, int> measure(const std::string &text) const;

    // Window position of a point (pixels, and depth 0 .. 1); false where
    // it lies at or behind the eye, or outside the depth range.
    bool project(const SbVec3f &point, SbVec3f &window) const;
    // Length in pixels of the segment a to b on screen; 0 where an end
    // does not project.
    float pixelDistance(const SbVec3f &a, const SbVec3f &b) const;

    // Where a label goes; false where its anchor does not project.
    bool place(const std::string &text, const SbVec3f &anchor, HAlign h, VAlign v,
               const SbVec2f &offset, Box &box) const;
    // Draws it in the colour given; false where it is not drawn.
    bool draw(const std::string &text, const SbVec3f &anchor, HAlign h, VAlign v,
              const SbVec2f &offset, const SbColor &color, float alpha = 1.0f) const;

    // The alignment of a label set beyond a point in the screen direction
    // dir (pixels): a label to the left is right-aligned, one below is
    // top-aligned, and so on.
    static void alignAway(const SbVec2f &dir, HAlign &h, VAlign &v);

  private:
    std::shared_ptr<qvLabelFont> font;
    int size;
    SbMatrix toClip;
    float viewX, viewY, viewWidth, viewHeight;
};

#endif
