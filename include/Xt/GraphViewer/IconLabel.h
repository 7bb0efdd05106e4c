// Type names under the icons of a display graph. The scene library's 2-D
// text loses glyphs on some GL drivers, so a name is drawn with FreeType
// into an alpha texture on a small quad, made once per text. Without a
// usable font the scene library's text is the fallback.
#ifndef QV_ICON_LABEL_H
#define QV_ICON_LABEL_H

#include <string>
#include <vector>

class SoNode;

class IconLabel {
  public:
    // The label for text: centred on x = 0, its top edge at y = 0, in
    // front of z = 0. Long camel-case names are set on two lines. The node
    // is kept in a cache; the caller adds a reference of its own.
    static SoNode *get(const char *text);

    // Height of one line of text in scene units.
    static float getLineHeight() { return lineHeight; }
    // The lines text is set on.
    static std::vector<std::string> splitLines(const std::string &text);
    // Whether labels are drawn from a font (else the fallback is used).
    static bool hasFont();
    // Forgets the cached labels.
    static void clear();

  private:
    static SoNode *makeTextureLabel(const std::vector<std::string> &lines);
    static SoNode *makeTextLabel(const std::vector<std::string> &lines);

    static const float lineHeight;
};

#endif
