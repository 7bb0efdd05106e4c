/*
 * Builds the small scene used as an icon label and caches one such scene per text. get splits a
 * long name at a camel-case break into two lines. It then draws the lines either as a textured
 * quad made from bitmaps of the shared label font, or as SoText2 strings when no font is loaded.
 * The textured quad is wrapped in two callback nodes that switch blending and alpha testing on and
 * off around it. Labels stay referenced in the cache until clear releases them.
 */
#include <Xt/GraphViewer/IconLabel.h>

#include <misc/qvLabelFont.h>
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

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>
#include <unistd.h>

// World height of one text line. The texture quad is scaled from it, and the text fallback moves
// down by it before each line.
const float IconLabel::lineHeight = 0.26f;

namespace {

// Texture pixels of one line, and the font's pixel size within it.
const int LINE_PIXELS = 40;
const int FONT_PIXELS = 30;
const int PAD_PIXELS = 2;
// Names longer than this are set on two lines where camel case allows.
const size_t SPLIT_LENGTH = 10;
const float LABEL_COLOR[3] = {0.92f, 0.92f, 0.85f};

// Keyed by the full label text; each value holds one reference.
std::unordered_map<std::string, SoNode *> &labelCache()
{
    static std::unordered_map<std::string, SoNode *> cache;
    return cache;
}

// Smallest power of two that is at least n, or 1 for n up to 1; for example, 100 gives 128.
// Texture sizes are rounded up with it.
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
    // Callback nodes also run for other actions, such as bounding-box and pick traversals; the GL
    // calls belong only in rendering.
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
    // Matches the push in beginLabelCB. That callback is the label's first child and this one its
    // last, so every render pushes and pops once.
    glPopAttrib();
}

} // namespace

// Example: "SoDirectionalLight" (18 characters, middle 9) has one break, before the second L at
// index 13, so it becomes "SoDirectional" and "Light". Text of 10 characters or fewer, or text
// with no break, stays on one line; there are never more than two lines.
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
    // Starting i at 3 and requiring i+3 to be at most the length keeps three or more characters on
    // each side. A break at index 2, as after a two-letter prefix, is never taken.
    for (size_t i = 3; i + 3 <= text.size(); ++i) {
        unsigned char a = text[i - 1], b = text[i];
        bool upperAfterLower = std::isupper(b) && (std::islower(a) || std::isdigit(a));
        bool wordAfterCapitals = std::isupper(a) && std::isupper(b) && i + 1 < text.size() &&
                                 std::islower((unsigned char)text[i + 1]);
        if (!(upperAfterLower || wordAfterCapitals))
            continue;
        double distance = std::abs(i - middle);
        // The strict comparison keeps the earlier break when two tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // best stays 0 only when no break was found, since 0 is below the first candidate.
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
    return qvLabelFont::shared()->isLoaded();
}

// Returns a node owned by the cache; a null text is looked up as the empty string. The same node
// goes to every icon with that text, so any change to it shows on all of them.
SoNode *IconLabel::get(const char *text)
{
    std::string key = text != nullptr ? text : "";
    auto found = labelCache().find(key);
    if (found != labelCache().end())
        return found->second;
    std::vector<std::string> lines = splitLines(key);
    // makeTextLabel serves when no font is loaded, or when the texture path yields null.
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

// Draws each line's glyph bitmap into one luminance-alpha image. Luminance is white throughout and
// alpha carries the glyphs, so under MODULATE the base colour shows through the glyph shapes. The
// image is rounded up to powers of two, and the texture coordinates cover only the used part.
// Example: one line with a bitmap 96 wide gives a used area of 100 by 44 in a 128 by 64 image, so
// s is 0.78125 and t0 is 0.3125.
SoNode *IconLabel::makeTextureLabel(const std::vector<std::string> &lines)
{
    std::shared_ptr<qvLabelFont> font = qvLabelFont::shared();
    std::vector<std::shared_ptr<const qvLabelFont::Bitmap>> bitmaps;
    // Starts at 1 so that an empty bitmap still gives a nonzero width.
    int maxWidth = 1;
    for (const std::string &line : lines) {
        bitmaps.push_back(font->render(line, FONT_PIXELS));
        maxWidth = std::max(maxWidth, bitmaps.back()->width);
    }
    const int usedWidth = maxWidth + 2 * PAD_PIXELS;
    const int usedHeight = (int)lines.size() * LINE_PIXELS + 2 * PAD_PIXELS;
    const int width = nextPowerOfTwo(usedWidth);
    const int height = nextPowerOfTwo(usedHeight);
    // Luminance and alpha; the scene library's images run bottom-up.
    std::vector<unsigned char> image((size_t)width * height * 2, 0);
    for (size_t i = 0; i < image.size(); i += 2)
        image[i] = 255;
    for (size_t l = 0; l < bitmaps.size(); ++l) {
        const qvLabelFont::Bitmap &bitmap = *bitmaps[l];
        // Each line is centred horizontally in the used width and vertically in its own
        // LINE_PIXELS band below the top padding.
        const int left = (usedWidth - bitmap.width) / 2;
        const int top = PAD_PIXELS + (int)l * LINE_PIXELS + (LINE_PIXELS - bitmap.height) / 2;
        for (int row = 0; row < bitmap.height; ++row) {
            const int y = top + row;
            if (y < 0 || y >= height)
                continue;
            for (int col = 0; col < bitmap.width; ++col) {
                const int x = left + col;
                if (x < 0 || x >= width)
                    continue;
                // Row y, counted from the top, goes to image row height-1-y, so the top of the
                // text lands at t = 1 in the texture.
                image[((size_t)(height - 1 - y) * width + x) * 2 + 1] =
                    bitmap.alpha[(size_t)row * bitmap.width + col];
            }
        }
    }

    // World units per texture pixel, so one LINE_PIXELS line is lineHeight high. The quad is
    // centred on x = 0 and runs from the padding above the origin downwards. In the example above:
    // unit 0.0065, half width 0.325, top 0.013, bottom -0.273.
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
    // Corners in the same order as the coordinates above, so the quad shows only the used part of
    // the image.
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

// Each line comes after a downward move of lineHeight, and the moves add up inside the separator.
// Line k's baseline is therefore at -(k+1) times lineHeight, centred on x = 0.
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
