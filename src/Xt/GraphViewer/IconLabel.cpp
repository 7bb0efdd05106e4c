#include <Xt/GraphViewer/IconLabel.h>

#include <qvDebug.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoNormal.h>
#include <Inventor/nodes/SoNormalBinding.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoText2.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTextureCoordinate2.h>
#include <Inventor/nodes/SoTextureCoordinateBinding.h>
#include <Inventor/nodes/SoTranslation.h>

#include <GL/gl.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>
#include <unistd.h>

#ifndef QV_LABEL_FONT
#define QV_LABEL_FONT ""
#endif

const float IconLabel::lineHeight = 0.26f;

namespace {

// Texture pixels of one line, and the font's pixel size within it.
const int LINE_PIXELS = 40;
const int FONT_PIXELS = 30;
const int PAD_PIXELS = 2;
// Names longer than this are set on two lines where camel case allows.
const size_t SPLIT_LENGTH = 10;
const float LABEL_COLOR[3] = {0.92f, 0.92f, 0.85f};

struct Font {
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Font &labelFont()
{
    static Font font;
    if (font.tried)
        return font;
    font.tried = true;
    std::vector<std::string> candidates;
    if (const char *env = std::getenv("QV_LABEL_FONT"))
        if (*env != '\0')
            candidates.push_back(env);
    if (*QV_LABEL_FONT != '\0')
        candidates.push_back(QV_LABEL_FONT);
    for (const char *path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/TTF/DejaVuSans.ttf",
                             "/usr/local/share/fonts/DejaVuSans.ttf"})
        candidates.push_back(path);
    if (FT_Init_FreeType(&font.library) != 0) {
        QV_WARNING("icon labels: the font library does not start; type names use the scene "
                   "library's text");
        font.library = nullptr;
        return font;
    }
    for (const std::string &path : candidates) {
        if (access(path.c_str(), R_OK) != 0)
            continue;
        FT_Face face = nullptr;
        if (FT_New_Face(font.library, path.c_str(), 0, &face) != 0)
            continue;
        if (FT_Set_Pixel_Sizes(face, 0, FONT_PIXELS) != 0) {
            FT_Done_Face(face);
            continue;
        }
        font.face = face;
        break;
    }
    if (font.face == nullptr) {
        std::string tried;
        for (const std::string &path : candidates)
            tried += (tried.empty() ? "" : ", ") + path;
        QV_WARNING("icon labels: no usable font (tried " << tried
                                                         << "); type names use the scene library's text");
    }
    return font;
}

std::unordered_map<std::string, SoNode *> &labelCache()
{
    static std::unordered_map<std::string, SoNode *> cache;
    return cache;
}

int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Blending for the label's soft glyph edges; the fully transparent texels
// write no depth. Only the colour-buffer state is saved and restored: the
// scene library keeps track of the other enables (lighting, colour
// material) itself and must find them as it left them.
void beginLabelCB(void *, SoAction *action)
{
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
}

void endLabelCB(void *, SoAction *action)
{
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    glPopAttrib();
}

// Advance of each line in pixels, kerning included.
int lineWidth(FT_Face face, const std::string &line)
{
    long pen = 0;
    FT_UInt previous = 0;
    for (unsigned char c : line) {
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0)
                pen += kern.x;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0)
            pen += face->glyph->advance.x;
        previous = glyph;
    }
    return (int)((pen + 63) >> 6);
}

} // namespace

std::vector<std::string> IconLabel::splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    if (text.size() <= SPLIT_LENGTH) {
        lines.push_back(text);
        return lines;
    }
    // Camel-case breaks: before an upper-case letter that follows a lower-
    // case one or a digit, or that starts a word after capitals; the one
    // nearest the middle that leaves three or more characters a line.
    size_t best = 0;
    double bestDistance = 1e9;
    const double middle = text.size() / 2.0;
    for (size_t i = 3; i + 3 <= text.size(); ++i) {
        unsigned char a = text[i - 1], b = text[i];
        bool upperAfterLower = std::isupper(b) && (std::islower(a) || std::isdigit(a));
        bool wordAfterCapitals = std::isupper(a) && std::isupper(b) && i + 1 < text.size() &&
                                 std::islower((unsigned char)text[i + 1]);
        if (!(upperAfterLower || wordAfterCapitals))
            continue;
        double distance = std::abs(i - middle);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best == 0) {
        lines.push_back(text);
    } else {
        lines.push_back(text.substr(0, best));
        lines.push_back(text.substr(best));
    }
    return lines;
}

bool IconLabel::hasFont()
{
    return labelFont().face != nullptr;
}

SoNode *IconLabel::get(const char *text)
{
    std::string key = text != nullptr ? text : "";
    auto found = labelCache().find(key);
    if (found != labelCache().end())
        return found->second;
    std::vector<std::string> lines = splitLines(key);
    SoNode *label = hasFont() ? makeTextureLabel(lines) : nullptr;
    if (label == nullptr)
        label = makeTextLabel(lines);
    label->ref();
    labelCache()[key] = label;
    return label;
}

void IconLabel::clear()
{
    for (auto &entry : labelCache())
        entry.second->unref();
    labelCache().clear();
}

SoNode *IconLabel::makeTextureLabel(const std::vector<std::string> &lines)
{
    FT_Face face = labelFont().face;
    std::vector<int> widths;
    int maxWidth = 1;
    for (const std::string &line : lines) {
        widths.push_back(lineWidth(face, line));
        maxWidth = std::max(maxWidth, widths.back());
    }
    const int usedWidth = maxWidth + 2 * PAD_PIXELS;
    const int usedHeight = (int)lines.size() * LINE_PIXELS + 2 * PAD_PIXELS;
    const int width = nextPowerOfTwo(usedWidth);
    const int height = nextPowerOfTwo(usedHeight);
    // Luminance and alpha; the scene library's images run bottom-up.
    std::vector<unsigned char> image((size_t)width * height * 2, 0);
    for (size_t i = 0; i < image.size(); i += 2)
        image[i] = 255;
    const int ascender = (int)(face->size->metrics.ascender >> 6);
    const int lineOffset = (LINE_PIXELS - (int)((face->size->metrics.height + 63) >> 6)) / 2;
    for (size_t l = 0; l < lines.size(); ++l) {
        long pen = (long)((usedWidth - widths[l]) / 2) << 6;
        const int baseline = PAD_PIXELS + (int)l * LINE_PIXELS + lineOffset + ascender;
        FT_UInt previous = 0;
        for (unsigned char c : lines[l]) {
            FT_UInt glyph = FT_Get_Char_Index(face, c);
            if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
                FT_Vector kern;
                if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0)
                    pen += kern.x;
            }
            previous = glyph;
            if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap &bitmap = slot->bitmap;
            const int left = (int)(pen >> 6) + slot->bitmap_left;
            const int top = baseline - slot->bitmap_top;
            for (int row = 0; row < (int)bitmap.rows; ++row) {
                const int y = top + row;
                if (y < 0 || y >= height)
                    continue;
                for (int col = 0; col < (int)bitmap.width; ++col) {
                    const int x = left + col;
                    if (x < 0 || x >= width)
                        continue;
                    unsigned char value = bitmap.buffer[row * bitmap.pitch + col];
                    unsigned char &alpha = image[((size_t)(height - 1 - y) * width + x) * 2 + 1];
                    alpha = std::max(alpha, value);
                }
            }
            pen += slot->advance.x;
        }
    }

    const float unit = lineHeight / LINE_PIXELS;
    const float halfWidth = usedWidth * unit / 2;
    const float top = PAD_PIXELS * unit;
    const float bottom = top - usedHeight * unit;
    const float s = (float)usedWidth / width;
    const float t0 = 1.0f - (float)usedHeight / height;

    SoSeparator *label = new SoSeparator(12);
    label->renderCaching = SoSeparator::OFF;
    SoCallback *begin = new SoCallback;
    begin->setCallback(beginLabelCB);
    label->addChild(begin);
    SoLightModel *lightModel = new SoLightModel;
    lightModel->model = SoLightModel::BASE_COLOR;
    label->addChild(lightModel);
    SoBaseColor *color = new SoBaseColor;
    color->rgb.setValue(LABEL_COLOR);
    label->addChild(color);
    SoComplexity *complexity = new SoComplexity;
    complexity->textureQuality = 1.0f;
    label->addChild(complexity);
    SoTexture2 *texture = new SoTexture2;
    texture->image.setValue(SbVec2s((short)width, (short)height), 2, image.data());
    texture->model = SoTexture2::MODULATE;
    texture->wrapS = SoTexture2::CLAMP;
    texture->wrapT = SoTexture2::CLAMP;
    label->addChild(texture);
    SoCoordinate3 *coords = new SoCoordinate3;
    const SbVec3f corners[4] = {SbVec3f(-halfWidth, bottom, 0), SbVec3f(halfWidth, bottom, 0),
                                SbVec3f(halfWidth, top, 0), SbVec3f(-halfWidth, top, 0)};
    coords->point.setValues(0, 4, corners);
    label->addChild(coords);
    SoTextureCoordinate2 *texCoords = new SoTextureCoordinate2;
    const SbVec2f texCorners[4] = {SbVec2f(0, t0), SbVec2f(s, t0), SbVec2f(s, 1), SbVec2f(0, 1)};
    texCoords->point.setValues(0, 4, texCorners);
    label->addChild(texCoords);
    SoNormal *normal = new SoNormal;
    normal->vector.setValue(0, 0, 1);
    label->addChild(normal);
    SoNormalBinding *normalBinding = new SoNormalBinding;
    normalBinding->value = SoNormalBinding::OVERALL;
    label->addChild(normalBinding);
    SoFaceSet *quad = new SoFaceSet;
    quad->numVertices.setValue(4);
    label->addChild(quad);
    SoCallback *end = new SoCallback;
    end->setCallback(endLabelCB);
    label->addChild(end);
    return label;
}

SoNode *IconLabel::makeTextLabel(const std::vector<std::string> &lines)
{
    SoSeparator *label = new SoSeparator;
    SoLightModel *lightModel = new SoLightModel;
    lightModel->model = SoLightModel::BASE_COLOR;
    label->addChild(lightModel);
    SoBaseColor *color = new SoBaseColor;
    color->rgb.setValue(LABEL_COLOR);
    label->addChild(color);
    SoFont *font = new SoFont;
    font->size = 12;
    label->addChild(font);
    for (const std::string &line : lines) {
        SoTranslation *down = new SoTranslation;
        down->translation.setValue(0, -lineHeight, 0);
        label->addChild(down);
        SoText2 *text = new SoText2;
        text->string = line.c_str();
        text->justification = SoText2::CENTER;
        label->addChild(text);
    }
    return label;
}
