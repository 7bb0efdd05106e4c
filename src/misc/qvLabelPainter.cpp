// Projects scene points to window pixels and draws text labels there as RGBA pixel rectangles. The
// constructor captures the state's model, viewing and projection matrices and its viewport once,
// so a painter answers for that state only. project maps a point through them, and place turns an
// anchor, an alignment and an offset into a whole-pixel box. draw renders the text with the shared
// font, composites it over a dark rim, and writes it with glDrawPixels at the anchor's depth.
// Box::overlaps and alignAway help callers keep labels apart and point them along a direction.
#define GL_GLEXT_PROTOTYPES 1
#include <misc/qvLabelPainter.h>

#include <misc/qvLabelFont.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoProjectionMatrixElement.h>
#include <Inventor/elements/SoViewingMatrixElement.h>
#include <Inventor/elements/SoViewportRegionElement.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <vector>

bool qvLabelPainter::Box::overlaps(const Box &o, float gap) const
{
    // Strict comparisons, each box widened by gap: [0,10] and [12,20] overlap with gap 3 (12 <
    // 13), not with gap 2 (12 < 12 fails).
    return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap;
}

// The size is clamped to whole pixels from 1 to 256: NaN, infinity or 0.5 give 1, 12.4 gives 12,
// 300 gives 256.
qvLabelPainter::qvLabelPainter(SoState *state, float pixels)
    : font(qvLabelFont::shared()),
      size(std::isfinite(pixels) && pixels >= 1.0f ? (int)std::lround(std::fmin(pixels, 256.0f)) : 1)
{
    // Inventor multiplies row vectors, so multRight in model, viewing, projection order yields one
    // object-to-clip matrix.
    toClip = SoModelMatrixElement::get(state);
    toClip.multRight(SoViewingMatrixElement::get(state));
    toClip.multRight(SoProjectionMatrixElement::get(state));
    const SbViewportRegion &region = SoViewportRegionElement::get(state);
    viewX = region.getViewportOriginPixels()[0];
    viewY = region.getViewportOriginPixels()[1];
    viewWidth = region.getViewportSizePixels()[0];
    viewHeight = region.getViewportSizePixels()[1];
}

qvLabelPainter::~qvLabelPainter() {}

bool qvLabelPainter::hasFont() const { return font->isLoaded(); }

int qvLabelPainter::lineHeight() const { return font->lineHeight(size); }

std::pair<int, int> qvLabelPainter::measure(const std::string &text) const
{
    return font->measure(text, size);
}

bool qvLabelPainter::project(const SbVec3f &p, SbVec3f &window) const
{
    float clip[4];
    for (int j = 0; j < 4; ++j)
        clip[j] = p[0] * toClip[0][j] + p[1] * toClip[1][j] + p[2] * toClip[2][j] + toClip[3][j];
    // Written negated so that NaN is rejected too, along with points at or behind the eye (w <=
    // 0).
    if (!(clip[3] > 0.0f))
        return false;
    // Maps normalized z from [-1, 1] to window depth [0, 1]; points outside the near and far
    // planes are rejected.
    const float depth = (clip[2] / clip[3]) * 0.5f + 0.5f;
    if (!(depth >= 0.0f && depth <= 1.0f))
        return false;
    // With origin 0 and width 800, a normalized x of 0 lands at pixel 400.
    window.setValue(viewX + (clip[0] / clip[3] * 0.5f + 0.5f) * viewWidth,
                    viewY + (clip[1] / clip[3] * 0.5f + 0.5f) * viewHeight, depth);
    // Rejects coordinates that overflowed to infinity.
    return std::isfinite(window[0]) && std::isfinite(window[1]);
}

float qvLabelPainter::pixelDistance(const SbVec3f &a, const SbVec3f &b) const
{
    SbVec3f wa, wb;
    // Zero also when either point fails to project, not only for coincident points.
    if (!project(a, wa) || !project(b, wb))
        return 0.0f;
    return std::hypot(wb[0] - wa[0], wb[1] - wa[1]);
}

bool qvLabelPainter::place(const std::string &text, const SbVec3f &anchor, HAlign h,
                           VAlign v, const SbVec2f &offset, Box &box) const
{
    SbVec3f window;
    if (!project(anchor, window))
        return false;
    const std::pair<int, int> extent = measure(text);
    float x = window[0] + offset[0];
    float y = window[1] + offset[1];
    // Window y grows upward: text 40 x 12 at CENTER, TOP moves x by -20 and y by -12, so the box
    // hangs below the anchor.
    if (h == CENTER)
        x -= extent.first / 2.0f;
    else if (h == RIGHT)
        x -= (float)extent.first;
    if (v == MIDDLE)
        y -= extent.second / 2.0f;
    else if (v == TOP)
        y -= (float)extent.second;
    // Snaps the box to whole pixels so glyphs land on the pixel grid; 10.5 gives 11, -0.5 gives 0.
    box.x0 = std::floor(x + 0.5f);
    box.y0 = std::floor(y + 0.5f);
    box.x1 = box.x0 + (float)extent.first;
    box.y1 = box.y0 + (float)extent.second;
    return true;
}

bool qvLabelPainter::draw(const std::string &text, const SbVec3f &anchor, HAlign h, VAlign v,
                          const SbVec2f &offset, const SbColor &color, float alpha) const
{
    // Nothing is drawn and false is returned without a loaded font or with empty text.
    if (!hasFont() || text.empty())
        return false;
    SbVec3f window;
    Box box;
    if (!project(anchor, window) || !place(text, anchor, h, v, offset, box))
        return false;
    std::shared_ptr<const qvLabelFont::Bitmap> bitmap = font->render(text, size);
    const int gw = bitmap->width, gh = bitmap->height;
    if (gw <= 0 || gh <= 0)
        return false;
    // The glyphs over a dark rim a pixel wide (the font keeps its ground),
    // so that a label stays legible over bright data; rows bottom-up,
    // colour and opacity mixed for the blend.
    const int w = gw + 2, rows = gh + 2;
    // Shifts by the one-pixel rim; anything outside the glyph bitmap counts as uncovered.
    auto coverage = [&](int x, int y) -> float { // (x, y) in the rimmed box, top row 0
        x -= 1, y -= 1;
        if (x < 0 || y < 0 || x >= gw || y >= gh)
            return 0.0f;
        return bitmap->alpha[(size_t)y * (size_t)gw + (size_t)x] / 255.0f;
    };
    std::vector<unsigned char> rgba((size_t)w * (size_t)rows * 4);
    const float c[3] = {std::fmin(std::fmax(color[0], 0.0f), 1.0f),
                        std::fmin(std::fmax(color[1], 0.0f), 1.0f),
                        std::fmin(std::fmax(color[2], 0.0f), 1.0f)};
    const float opacity = std::fmin(std::fmax(alpha, 0.0f), 1.0f);
    for (int y = 0; y < rows; ++y) {
        // glDrawPixels takes the bottom row first while the bitmap runs top down, so rows are
        // written mirrored.
        unsigned char *dst = &rgba[(size_t)(rows - 1 - y) * (size_t)w * 4];
        for (int x = 0; x < w; ++x) {
            const float a = coverage(x, y);
            // The rim bitmap already spans the rimmed size w; it is weighted to at most 0.75
            // opacity.
            const float rim = bitmap->rim[(size_t)y * (size_t)w + (size_t)x] / 255.0f * 0.75f;
            // Text over rim: opacity a + rim (1 - a), colour c a / that.
            const float out = a + rim * (1.0f - a);
            for (int k = 0; k < 3; ++k)
                dst[4 * x + k] =
                    (unsigned char)std::lround(out > 0.0f ? c[k] * a / out * 255.0f : 0.0f);
            // The caller's opacity scales alpha only, not colour.
            dst[4 * x + 3] = (unsigned char)std::lround(out * opacity * 255.0f);
        }
    }
    // Pushing both attribute groups restores blend, alpha test, pixel zoom and unpack state for
    // the caller.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    // Pixels of zero alpha are discarded, so the empty parts of the rectangle leave the
    // framebuffer untouched.
    glAlphaFunc(GL_GREATER, 0.0f);
    // Rows are tightly packed, w * 4 bytes each.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelZoom(1.0f, 1.0f);
    // glWindowPos sets the raster position in window coordinates, bypassing the matrices; one
    // pixel down and left for the rim, at the anchor's depth for depth testing.
    glWindowPos3f(box.x0 - 1, box.y0 - 1, window[2]);
    glDrawPixels(w, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPopClientAttrib();
    glPopAttrib();
    return true;
}

// Picks the alignment that makes the label extend along dir: (1, 0) gives LEFT, MIDDLE; (1, 1),
// normalized to 0.707, gives LEFT, BOTTOM; (1, 0.3) keeps MIDDLE since 0.287 is under 0.38.
void qvLabelPainter::alignAway(const SbVec2f &dir, HAlign &h, VAlign &v)
{
    const float length = std::hypot(dir[0], dir[1]);
    h = CENTER;
    v = MIDDLE;
    // A zero or NaN direction keeps the label centred.
    if (!(length > 0.0f))
        return;
    const float dx = dir[0] / length, dy = dir[1] / length;
    if (dx < -0.38f)
        h = RIGHT;
    else if (dx > 0.38f)
        h = LEFT;
    if (dy < -0.38f)
        v = TOP;
    else if (dy > 0.38f)
        v = BOTTOM;
}
