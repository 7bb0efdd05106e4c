// The font of the labels the shapes draw: DejaVu Sans through FreeType,
// or the file named by QV_LABEL_FONT. Strings (UTF-8) are set at a pixel
// size into alpha bitmaps, which are kept for the next draw. When the
// font does not load, one warning names the file and the reason, and
// every string measures and draws as nothing.
//
// Any thread may use the shared font: one mutex guards the face and the
// kept bitmaps.
#ifndef QV_LABEL_FONT_H
#define QV_LABEL_FONT_H

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class qvLabelFont {
  public:
    // A string set into pixels: rows top-down, one alpha byte a pixel.
    // The baseline is ascent rows below the top; advance is the pen's
    // travel (kerning included), the width the inked extent from the
    // pen's start.
    struct Bitmap {
        int width = 0;
        int height = 0;
        int ascent = 0;
        int advance = 0;
        std::vector<unsigned char> alpha;
        // The largest alpha within a pixel of each pixel of the box one
        // pixel larger on every side ((width + 2) x (height + 2), rows
        // top-down): the ground of a rim around the glyphs.
        std::vector<unsigned char> rim;
    };

    // The font every shape uses, loaded on first use.
    static std::shared_ptr<qvLabelFont> shared();
    // Forgets the shared font, so that the next use loads it again (after
    // QV_LABEL_FONT has changed).
    static void reloadShared();

    // Loads the font file at path ("" for the environment's choice or
    // the default).
    explicit qvLabelFont(const std::string &path = "");
    ~qvLabelFont();
    qvLabelFont(const qvLabelFont &) = delete;
    qvLabelFont &operator=(const qvLabelFont &) = delete;

    bool isLoaded() const { return face != nullptr; }
    const std::string &getPath() const { return path; }
    // Why the font did not load; empty when it did.
    const std::string &getError() const { return error; }

    // The string set at size pixels; an empty bitmap when nothing loaded.
    std::shared_ptr<const Bitmap> render(const std::string &text, int size);
    // Width and height of the box a label takes: the advance (or inked
    // width, whichever is larger) and the line height.
    std::pair<int, int> measure(const std::string &text, int size);
    // Height of a line at size pixels (ascender to descender).
    int lineHeight(int size);

    // Unicode code points of UTF-8 text; a malformed byte reads as U+FFFD.
    static std::vector<unsigned long> decodeUTF8(const std::string &text);

  private:
    bool setSize(int size);
    std::shared_ptr<const Bitmap> rasterize(const std::string &text, int size);

    std::string path;
    std::string error;
    void *library = nullptr; // FT_Library
    void *face = nullptr;    // FT_Face
    int currentSize = 0;
    std::mutex mutex;
    std::map<std::pair<std::string, int>, std::shared_ptr<const Bitmap>> bitmaps;
    // Kept bitmaps are dropped all at once past this many.
    static const size_t maxBitmaps = 4096;
};

#endif
