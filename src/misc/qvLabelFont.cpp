/*
 * Loads one scalable font through FreeType and turns UTF-8 label text into 8-bit coverage bitmaps,
 * each with a rim copy grown by one pixel on every side. shared() creates a process-wide instance
 * lazily under a mutex; reloadShared drops it so the next shared() reopens the font, while earlier
 * holders keep their pointer. A per-instance mutex guards the face size and the bitmap cache,
 * which is keyed by text and size and cleared entirely once it reaches maxBitmaps. The path comes
 * from the constructor argument, else the QV_LABEL_FONT environment variable, else the
 * QV_LABEL_FONT macro if readable, else the DejaVu path.
 */
#include <misc/qvLabelFont.h>

#include <qvDebug.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifndef QV_LABEL_FONT
// An empty macro is skipped by chosenPath.
#define QV_LABEL_FONT ""
#endif

namespace {

const char *const defaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string chosenPath()
{
    const char *env = std::getenv("QV_LABEL_FONT");
    // The environment path is not checked here; the constructor's access call reports an
    // unreadable one.
    if (env != nullptr && *env != '\0')
        return env;
    if (*QV_LABEL_FONT != '\0' && access(QV_LABEL_FONT, R_OK) == 0)
        return QV_LABEL_FONT;
    return defaultFont;
}

std::mutex sharedMutex;
std::shared_ptr<qvLabelFont> sharedFont;

// Sizes outside this are clamped: labels are set in pixels on screen.
int clampSize(int size) { return std::min(std::max(size, 4), 256); }

} // namespace

std::shared_ptr<qvLabelFont> qvLabelFont::shared()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (!sharedFont) {
        sharedFont = std::make_shared<qvLabelFont>();
        // A failed instance stays cached, so the warning is printed once until reloadShared.
        if (!sharedFont->isLoaded())
            QV_WARNING("labels: cannot load the font " << sharedFont->getPath() << ": "
                                                        << sharedFont->getError()
                                                        << "; axis labels are not drawn");
    }
    return sharedFont;
}

void qvLabelFont::reloadShared()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    sharedFont.reset();
}

qvLabelFont::qvLabelFont(const std::string &fontPath)
    : path(fontPath.empty() ? chosenPath() : fontPath)
{
    // On any failure face stays null, so setSize fails and label bitmaps come out empty.
    if (access(path.c_str(), R_OK) != 0) {
        error = std::strerror(errno);
        return;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "the font library does not start";
        return;
    }
    // library is kept before the face loads so the destructor frees it even when the face fails.
    library = lib;
    FT_Face f = nullptr;
    const FT_Error status = FT_New_Face(lib, path.c_str(), 0, &f);
    if (status != 0) {
        error = "not a font file FreeType reads (error " + std::to_string(status) + ")";
        return;
    }
    if (!FT_IS_SCALABLE(f)) {
        FT_Done_Face(f);
        error = "not a scalable font";
        return;
    }
    face = f;
}

qvLabelFont::~qvLabelFont()
{
    if (face != nullptr)
        FT_Done_Face((FT_Face)face);
    if (library != nullptr)
        FT_Done_FreeType((FT_Library)library);
}

std::vector<unsigned long> qvLabelFont::decodeUTF8(const std::string &text)
{
    std::vector<unsigned long> codes;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = (unsigned char)text[i];
        // The lead byte gives the number of continuation bytes; a continuation byte or 0xF8 and
        // above as lead gives -1.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                : (c & 0xF8) == 0xF0 ? 3 : -1;
        unsigned long code = more == 0 ? c : more == 1 ? (c & 0x1Fu)
                                          : more == 2 ? (c & 0x0Fu) : (c & 0x07u);
        // A bad or truncated sequence yields one U+FFFD and advances one byte, so the next bytes
        // are decoded afresh; C3 A9 gives (0x03 << 6) | 0x29, which is 0xE9.
        bool good = more >= 0 && i + (size_t)more < n;
        for (int k = 1; good && k <= more; ++k) {
            const unsigned char d = (unsigned char)text[i + (size_t)k];
            if ((d & 0xC0) != 0x80)
                good = false;
            else
                code = (code << 6) | (d & 0x3Fu);
        }
        if (!good) {
            codes.push_back(0xFFFD);
            ++i;
            continue;
        }
        codes.push_back(code);
        i += (size_t)more + 1;
    }
    return codes;
}

bool qvLabelFont::setSize(int size)
{
    if (face == nullptr)
        return false;
    // currentSize skips the FreeType call when the size is unchanged.
    if (size == currentSize)
        return true;
    if (FT_Set_Pixel_Sizes((FT_Face)face, 0, (FT_UInt)size) != 0)
        return false;
    currentSize = size;
    return true;
}

int qvLabelFont::lineHeight(int size)
{
    std::lock_guard<std::mutex> lock(mutex);
    size = clampSize(size);
    if (!setSize(size))
        return 0;
    const FT_Size_Metrics &m = ((FT_Face)face)->size->metrics;
    // Metrics are 26.6 fixed point; adding 63 and shifting by 6 rounds up to whole pixels, and the
    // descender is negative, so the sum is the full line height.
    return (int)((m.ascender - m.descender + 63) >> 6);
}

std::shared_ptr<const qvLabelFont::Bitmap> qvLabelFont::render(const std::string &text, int size)
{
    std::lock_guard<std::mutex> lock(mutex);
    size = clampSize(size);
    const auto key = std::make_pair(text, size);
    auto found = bitmaps.find(key);
    if (found != bitmaps.end())
        return found->second;
    // The whole cache is dropped when full; bitmaps already handed out stay alive through their
    // shared pointers.
    if (bitmaps.size() >= maxBitmaps)
        bitmaps.clear();
    std::shared_ptr<const Bitmap> bitmap = rasterize(text, size);
    bitmaps[key] = bitmap;
    return bitmap;
}

std::pair<int, int> qvLabelFont::measure(const std::string &text, int size)
{
    std::shared_ptr<const Bitmap> bitmap = render(text, size);
    return {bitmap->width, bitmap->height};
}

std::shared_ptr<const qvLabelFont::Bitmap> qvLabelFont::rasterize(const std::string &text,
                                                                  int size)
{
    auto out = std::make_shared<Bitmap>();
    // A face that cannot take the size yields a default Bitmap.
    if (!setSize(size))
        return out;
    FT_Face f = (FT_Face)face;
    const FT_Size_Metrics &metrics = f->size->metrics;
    const int ascent = (int)((metrics.ascender + 63) >> 6);
    const int descent = (int)((-metrics.descender + 63) >> 6);

    // Each glyph's image and where it goes, relative to the pen's start.
    struct Placed {
        int left, top, width, rows;
        std::vector<unsigned char> pixels;
    };
    std::vector<Placed> placed;
    long pen = 0; // 26.6
    FT_UInt previous = 0;
    int inkLeft = 0, inkRight = 0;
    for (unsigned long code : decodeUTF8(text)) {
        const FT_UInt glyph = FT_Get_Char_Index(f, code);
        // Kerning applies only between two found glyphs, so a missing glyph breaks the pair.
        if (previous != 0 && glyph != 0 && FT_HAS_KERNING(f)) {
            FT_Vector kern;
            if (FT_Get_Kerning(f, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0)
                pen += kern.x;
        }
        previous = glyph;
        // A glyph that fails to load adds no advance to the pen.
        if (FT_Load_Glyph(f, glyph, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        Placed p;
        // Whole pixels: every glyph lands on the pixel grid.
        p.left = (int)((pen + 32) >> 6) + slot->bitmap_left;
        // Rows count down from the ascent line; bitmap_top is the glyph's height above the
        // baseline.
        p.top = ascent - slot->bitmap_top;
        p.width = (int)bm.width;
        p.rows = (int)bm.rows;
        p.pixels.resize((size_t)p.width * (size_t)p.rows);
        // pitch can exceed width, so rows are copied one by one; a null buffer leaves the glyph
        // all zeros.
        for (int r = 0; r < p.rows; ++r)
            if (bm.buffer != nullptr)
                std::memcpy(&p.pixels[(size_t)r * (size_t)p.width],
                            bm.buffer + (long)r * bm.pitch, (size_t)p.width);
        if (p.width > 0) {
            // inkLeft starts at 0, so the bitmap always includes the pen's origin and grows left
            // only for a glyph reaching before it.
            inkLeft = std::min(inkLeft, p.left);
            inkRight = std::max(inkRight, p.left + p.width);
        }
        placed.push_back(std::move(p));
        pen += slot->advance.x;
    }
    const int advance = (int)((pen + 32) >> 6);
    out->advance = advance;
    out->ascent = ascent;
    out->height = ascent + descent;
    // Advance 30, ink ending at 31 and inkLeft -1 give width 32.
    out->width = std::max(advance, inkRight) - inkLeft;
    if (out->width <= 0) {
        out->width = 0;
        return out;
    }
    out->alpha.assign((size_t)out->width * (size_t)out->height, 0);
    for (const Placed &p : placed)
        for (int r = 0; r < p.rows; ++r) {
            const int y = p.top + r;
            // Rows outside ascent plus descent are clipped; columns need no clip since width spans
            // all ink.
            if (y < 0 || y >= out->height)
                continue;
            for (int c = 0; c < p.width; ++c) {
                const int x = p.left - inkLeft + c;
                unsigned char &a = out->alpha[(size_t)y * (size_t)out->width + (size_t)x];
                // Overlapping glyphs keep the larger coverage.
                a = std::max(a, p.pixels[(size_t)r * (size_t)p.width + (size_t)c]);
            }
        }
    const int w = out->width, h = out->height;
    // rim is one pixel wider on each side, and each rim pixel takes the largest alpha in the 3 by
    // 3 block around it.
    out->rim.assign((size_t)(w + 2) * (size_t)(h + 2), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char a = out->alpha[(size_t)y * (size_t)w + (size_t)x];
            // Pixel (x, y) is (x + 1, y + 1) in the larger box; it reaches
            // the nine around it there.
            for (int dy = 0; dy <= 2; ++dy)
                for (int dx = 0; dx <= 2; ++dx) {
                    unsigned char &r = out->rim[(size_t)(y + dy) * (size_t)(w + 2) + (size_t)(x + dx)];
                    r = std::max(r, a);
                }
        }
    return out;
}
