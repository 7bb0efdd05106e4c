// The line shape as a user sees it: pixels read back from a real window,
// its bounding box, picking, and the diagnostics of broken scenes.
//
// The camera maps x and y in -2 .. 2 onto 200 pixels, with a point at
// (X, Y) falling on the centre of pixel (50 X + 100, 50 Y + 100).
// GoogleTest before X11, whose None macro clashes with it.
#include <gtest/gtest.h>

// The query functions that count primitives; before any GL header.
#define GL_GLEXT_PROTOTYPES

#include "TestSupport.h"
#include "TestWindow.h"

#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShapeHints.h>

#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoTransform.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using PixelSet = std::set<std::pair<int, int>>;

const char *kCamera =
    "OrthographicCamera { position -0.01 -0.01 5 height 4 }\n"
    "LightModel { model BASE_COLOR }\n";

// Ten samples 0.5 s apart from time 0, values -1, -0.8 ... 0.8.
const char *kRegular =
    "qvData1RFloat { startTime 0 interval 0.5"
    " data [ -1, -0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8 ] }\n";

class Line : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        qvTestInit();
        window = new TestWindow(200, 200);
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
    }
    void TearDown() override
    {
        if (root != nullptr)
            root->unref();
        root = nullptr;
    }

    // Reads camera, the given content, and renders it; returns stderr.
    std::string render(const std::string &content)
    {
        if (root != nullptr)
            root->unref();
        root = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator {\n") +
                               kCamera + content + "}\n");
        EXPECT_NE(root, nullptr) << content;
        if (root == nullptr)
            return "";
        root->ref();
        EXPECT_TRUE(window->isOpen());
        CaptureStderr();
        window->render(root);
        return GetCapturedStderr();
    }
    // The scene with the regular series at time 2, past 1, future 1.
    std::string renderExample(const std::string &style)
    {
        return render(std::string("qvTime { time 2 }\n") + style + kRegular +
                      "qvLine { past 1 future 1 }\n");
    }
    static PixelSet litPixels()
    {
        PixelSet lit;
        for (int y = 0; y < window->getHeight(); ++y)
            for (int x = 0; x < window->getWidth(); ++x) {
                TestWindow::Pixel p = window->at(x, y);
                if (p.r != 0 || p.g != 0 || p.b != 0)
                    lit.insert({x, y});
            }
        return lit;
    }
    static int countColour(uint8_t r, uint8_t g, uint8_t b)
    {
        return window->count([=](const TestWindow::Pixel &p) {
            return p.r == r && p.g == g && p.b == b;
        });
    }
    static int countLit() { return (int)litPixels().size(); }

    static TestWindow *window;
    SoSeparator *root = nullptr;
};

TestWindow *Line::window = nullptr;

TEST_F(Line, DrawsExactlyTheWindowAsPoints)
{
    renderExample("DrawStyle { style POINTS }\n");
    // Samples 2 .. 5 at x = -1, -0.5, 0, 0.5 with values -0.6 .. 0.
    EXPECT_EQ(litPixels(), (PixelSet{{50, 70}, {75, 80}, {100, 90}, {125, 100}}));
}

TEST_F(Line, DrawsTheWindowAsOneLine)
{
    renderExample("");
    std::vector<int> columns = window->litColumns();
    ASSERT_FALSE(columns.empty());
    // From sample 2 at x = -1 to sample 5 at x = 0.5, without a gap;
    // samples 1 (x = -1.5) and 6 (x = 1) are not drawn.
    EXPECT_EQ(columns.front(), 50);
    EXPECT_GE(columns.back(), 124);
    EXPECT_LE(columns.back(), 125);
    EXPECT_EQ((int)columns.size(), columns.back() - columns.front() + 1);
    // The default material (0.8 grey) everywhere it drew.
    EXPECT_EQ(countColour(204, 204, 204), countLit());
}

TEST_F(Line, EmptyWindowDrawsNothing)
{
    // The sample at time 2 is both start and (excluded) end.
    render(std::string("qvTime { time 2 }\n") + kRegular + "qvLine { }\n");
    EXPECT_EQ(countLit(), 0);
}

TEST_F(Line, PerPartDrawsInTheSecondColour)
{
    struct {
        const char *binding;
        uint8_t r, g;
    } cases[] = {{"OVERALL", 255, 0}, {"PER_PART", 0, 255}, {"PER_PART_INDEXED", 0, 255}};
    for (auto c : cases) {
        renderExample(std::string("Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
                                  "MaterialBinding { value ") + c.binding + " }\n");
        int lit = countLit();
        EXPECT_GT(lit, 50) << c.binding;
        EXPECT_EQ(countColour(c.r, c.g, 0), lit) << c.binding;
    }
    // After a per-part line, the next shape gets the first colour again.
    render(std::string("qvTime { time 2 }\n") + kRegular +
           "Material { diffuseColor [ 1 0 0, 0 1 0 ] }\n"
           "MaterialBinding { value PER_PART }\n"
           "qvLine { past 1 future 1 }\n"
           "MaterialBinding { value OVERALL }\n"
           "Translation { translation 0 1.5 0 }\n"
           "qvLine { past 1 future 1 }\n");
    EXPECT_GT(countColour(0, 255, 0), 50);
    EXPECT_GT(countColour(255, 0, 0), 50);
    EXPECT_EQ(countColour(255, 0, 0) + countColour(0, 255, 0), countLit());
}

TEST_F(Line, PerPartWithOneColourKeepsIt)
{
    renderExample("Material { diffuseColor 0 0 1 }\nMaterialBinding { value PER_PART }\n");
    EXPECT_GT(countColour(0, 0, 255), 50);
    EXPECT_EQ(countColour(0, 0, 255), countLit());
}

TEST_F(Line, NonRegularSeriesDrawsItsOwnTimes)
{
    // Nearest to time 1 is the sample at 1.1 (index 2); nearest to 3 is
    // the one at 3.5 (index 6), which bounds the window.
    render("qvTime { time 2 }\nDrawStyle { style POINTS }\n"
           "qvData1NFloat { time [ 0, 0.3, 1.1, 1.6, 2, 2.4, 3.5 ]"
           " data [ 0, 0, 0.5, -0.5, 0.25, 1, 0 ] }\n"
           "qvLine { past 1 future 1 }\n");
    EXPECT_EQ(litPixels(), (PixelSet{{55, 125}, {80, 75}, {100, 113}, {120, 150}}));
}

TEST_F(Line, WindowPastTheEndWarnsAndClamps)
{
    // At time 4 the window reaches 5, past the last sample at 4.5: the
    // end is clamped to sample 9, so samples 6 .. 8 are drawn.
    std::string err = render(std::string("qvTime { time 4 }\nDrawStyle { style POINTS }\n") +
                             kRegular + "qvLine { past 1 future 1 }\n");
    EXPECT_EQ(countOccurrences(err, "WARNING! _computeIndices:  bounding endIdx"), 1) << err;
    EXPECT_NE(err.find("qvLine.cpp::"), std::string::npos) << err;
    EXPECT_EQ(litPixels(), (PixelSet{{50, 110}, {75, 120}, {100, 130}}));

    // A negative future bounds the window at the end too: the same
    // warning again, so it is counted rather than printed.
    err = render(std::string("qvTime { time 2 }\nDrawStyle { style POINTS }\n") +
                 kRegular + "qvLine { past 0.5 future -1 }\n");
    err += flushWarningRepeats();
    EXPECT_EQ(countOccurrences(err, "_computeIndices:  bounding endIdx\n"), 0) << err;
    EXPECT_EQ(repeatCount(err, "WARNING! _computeIndices:  bounding endIdx"), 1) << err;
    EXPECT_EQ(countLit(), 5); // samples 3 .. 7
}

TEST_F(Line, WindowOutsideTheSeriesReadsNothingOutside)
{
    struct {
        const char *time;
        PixelSet expected;
    } cases[] = {
        // Series 5 .. 9.5 s: at 5.5 the window begins before the first
        // sample and is drawn from it (x = -0.5, 0, 0.5).
        {"5.5", {{75, 50}, {100, 60}, {125, 70}}},
        // Entirely before or after the series: nothing.
        {"1", {}},
        {"20", {}},
    };
    for (auto &c : cases) {
        render(std::string("qvTime { time ") + c.time + " }\nDrawStyle { style POINTS }\n"
               "qvData1RFloat { startTime 5 interval 0.5"
               " data [ -1, -0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8 ] }\n"
               "qvLine { past 1 future 1 }\n");
        EXPECT_EQ(litPixels(), c.expected) << c.time;
    }
}

TEST_F(Line, TimeBeforePastHasElapsedStartsAtFirstSample)
{
    render(std::string("qvTime { time 0.5 }\nDrawStyle { style POINTS }\n") + kRegular +
           "qvLine { past 1 future 0.4 }\n");
    // Samples 0 and 1 at x = -0.5 and 0; the end (sample 2) is excluded.
    EXPECT_EQ(litPixels(), (PixelSet{{75, 50}, {100, 60}}));
}

TEST_F(Line, BoundingBoxOfTheWindow)
{
    renderExample("");
    SoGetBoundingBoxAction bbox(SbViewportRegion(200, 200));
    bbox.apply(root);
    SbBox3f box = bbox.getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMin()[0], -1.0f);
    EXPECT_FLOAT_EQ(box.getMax()[0], 1.0f);
    // The value range of the whole series, always holding 0.
    EXPECT_FLOAT_EQ(box.getMin()[1], -1.0f);
    EXPECT_FLOAT_EQ(box.getMax()[1], 0.8f);
    EXPECT_EQ(box.getMin()[2], 0.0f);
    EXPECT_EQ(box.getMax()[2], 0.0f);
    SbVec3f center = bbox.getCenter();
    EXPECT_FLOAT_EQ(center[0], 2.0f);
    EXPECT_EQ(center[1], 0.0f);
    EXPECT_EQ(center[2], 0.0f);
}

// A window wholly after or before the series bounds nothing, rather than
// a sliver far outside the window.
TEST_F(Line, BoxOfAWindowThatMissesTheSeriesIsEmpty)
{
    struct Case {
        const char *time;
        bool empty;
        float x0, x1;
    } cases[] = {{"7", true, 0, 0}, {"5.6", true, 0, 0}, {"-3", true, 0, 0}, {"5", false, -1, -0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        render(std::string("qvTime { time ") + c.time + " }\n" + kRegular +
               "qvLine { past 1 future 1 }\n");
        CaptureStderr();
        SoGetBoundingBoxAction bbox(SbViewportRegion(200, 200));
        bbox.apply(root);
        GetCapturedStderr();
        SbBox3f box = bbox.getBoundingBox();
        EXPECT_EQ(box.isEmpty(), c.empty);
        if (!c.empty) {
            EXPECT_FLOAT_EQ(box.getMin()[0], c.x0);
            EXPECT_FLOAT_EQ(box.getMax()[0], c.x1);
        }
    }
}

TEST_F(Line, PickHitsAnywhereInTheBoxRectangle)
{
    renderExample("");
    // The box spans x -1 .. 1 and y -1 .. 0.8.
    struct {
        short x, y;
        bool hit;
    } cases[] = {{145, 135, true},  {100, 100, true},  {55, 55, true},
                 {160, 100, false}, {145, 150, false}, {40, 100, false}};
    for (auto c : cases) {
        SoRayPickAction pick(SbViewportRegion(200, 200));
        pick.setPoint(SbVec2s(c.x, c.y));
        pick.apply(root);
        SoPickedPoint *picked = pick.getPickedPoint();
        EXPECT_EQ(picked != nullptr, c.hit) << c.x << "," << c.y;
        if (picked != nullptr) {
            EXPECT_TRUE(picked->getPath()->getTail()->isOfType(qvLine::getClassTypeId()));
        }
    }
}

TEST_F(Line, MissingSeriesIsReportedAndSkipped)
{
    std::string err = render("qvTime { time 2 }\nqvLine { past 1 future 1 }\n"
                             "Coordinate3 { point [ -1 -1 0, 1 1 0 ] }\nLineSet { }\n");
    EXPECT_NE(err.find("Call: ("), std::string::npos) << err;
    EXPECT_NE(err.find(") qvDataNode = (qvDataBase*) qvData1Element::getPtr(state, this)"),
              std::string::npos) << err;
    // What comes after the shape is still drawn.
    EXPECT_GT(countLit(), 50);

    CaptureStderr();
    SoGetBoundingBoxAction bbox(SbViewportRegion(200, 200));
    bbox.apply(root);
    err = GetCapturedStderr();
    EXPECT_NE(err.find(") qvDataNode\n"), std::string::npos) << err;
    EXPECT_FLOAT_EQ(bbox.getBoundingBox().getMin()[0], -1.0f);
    EXPECT_FLOAT_EQ(bbox.getBoundingBox().getMax()[0], 1.0f);
}

// Publishes a series under a declared type of the test's choice.
struct Publish {
    qvDataBase *node;
    SoType type;
};

void publishCB(void *data, SoAction *action)
{
    Publish *p = (Publish *)data;
    qvData1Element::set(action->getState(), p->node, p->type);
}

TEST_F(Line, SeriesTypeBreakingTheRuleIsReportedAndSkipped)
{
    SoSeparator *series = readSceneString(
        "#Inventor V2.1 ascii\nSeparator { qvData1RFloat { interval 0.5 data [ 0, 1, 0, 1, 0, 1 ] }"
        " qvData1NFloat { time [ 0, 1, 2, 3 ] data [ 1, 0, 1, 0 ] } }");
    ASSERT_NE(series, nullptr);
    series->ref();
    qvDataBase *regular = (qvDataBase *)series->getChild(0);
    qvDataBase *nonregular = (qvDataBase *)series->getChild(1);
    struct {
        Publish publish;
        const char *condition;
    } cases[] = {
        {{regular, SoType::badType()},
         "qvDataNodeType.isDerivedFrom(qvData1Base::getClassTypeId())"},
        {{nonregular, qvData1RFloat::getClassTypeId()},
         "qvDataNodeType == qvData1NFloat::getClassTypeId() || "
         "qvDataNodeType.isDerivedFrom(qvData1NFloat::getClassTypeId())"},
        // Declared regular storage that is none.
        {{regular, qvData1NFloat::getClassTypeId()}, nullptr},
    };
    for (auto &c : cases) {
        if (root != nullptr)
            root->unref();
        root = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator {\n") + kCamera +
                               "qvTime { time 2 }\n}\n");
        ASSERT_NE(root, nullptr);
        root->ref();
        SoCallback *cb = new SoCallback;
        cb->setCallback(publishCB, &c.publish);
        root->addChild(cb);
        qvLine *line = new qvLine;
        line->past = SbTime(1.0);
        line->future = SbTime(1.0);
        root->addChild(line);
        CaptureStderr();
        window->render(root);
        std::string err = GetCapturedStderr();
        if (c.condition != nullptr) {
            EXPECT_NE(err.find(std::string("Assertion failed: ") + c.condition), std::string::npos)
                << err;
            EXPECT_EQ(countLit(), 0);
        } else {
            // A regular series declared under a non-regular type: it is
            // drawn from its own fields.
            EXPECT_GT(countLit(), 50) << err;
        }
    }
    series->unref();
}

TEST_F(Line, FollowsGlobalFields)
{
    // Global fields live for the whole process: look at them in a child.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            SoSFTime *gPast = (SoSFTime *)SoDB::createGlobalField("qvPast", SoSFTime::getClassTypeId());
            SoSFTime *gFuture = (SoSFTime *)SoDB::createGlobalField("qvFuture", SoSFTime::getClassTypeId());
            SoSFFloat *gComplexity =
                (SoSFFloat *)SoDB::createGlobalField("qvComplexity", SoSFFloat::getClassTypeId());
            gPast->setValue(1.5);
            gFuture->setValue(0.25);
            gComplexity->setValue(0.3f);
            qvLine *line = new qvLine;
            line->ref();
            bool ok = line->past.getValue() == SbTime(1.5) &&
                      line->future.getValue() == SbTime(0.25) &&
                      line->complexity.getValue() == 0.3f;
            gPast->setValue(3.0);
            ok = ok && line->past.getValue() == SbTime(3.0);
            line->unref();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Without global fields the defaults stay.
    qvLine *line = new qvLine;
    line->ref();
    EXPECT_EQ(line->past.getValue(), SbTime(0.0));
    EXPECT_EQ(line->complexity.getValue(), 1.0f);
    EXPECT_FALSE(line->past.isConnected());
    line->unref();
}

TEST_F(Line, ExampleSceneScrollsAsTimeAdvances)
{
    if (root != nullptr)
        root->unref();
    root = readSceneFile(sourcePath("examples/line.iv"));
    ASSERT_NE(root, nullptr);
    root->ref();
    SoSearchAction search;
    search.setType(qvTime::getClassTypeId());
    search.apply(root);
    ASSERT_NE(search.getPath(), nullptr);
    qvTime *clock = (qvTime *)search.getPath()->getTail();
    EXPECT_EQ(clock->speed.getValue(), 1.0f);
    clock->speed = 0;

    std::vector<std::vector<uint8_t>> frames;
    for (double t : {5.0, 5.3}) {
        clock->time = SbTime(t);
        CaptureStderr();
        window->render(root);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err, "") << t;
        // The sine (yellow) and the non-regular series (cyan) both show.
        EXPECT_GT(countColour(255, 255, 0), 100) << t;
        EXPECT_GT(countColour(0, 255, 255), 100) << t;
        frames.push_back(window->getPixels());
    }
    EXPECT_NE(frames[0], frames[1]);
}

// Dense series drawn whole and as column spans: the pictures agree column
// by column, and the spans take a few primitives per column.

// Line segments drawn between the two callbacks, counted by the GL.
struct PrimitiveCount {
    GLuint query = 0;
    GLuint count = 0;
};

void beginCountCB(void *data, SoAction *action)
{
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    PrimitiveCount *c = (PrimitiveCount *)data;
    if (c->query == 0)
        glGenQueries(1, &c->query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, c->query);
}

void endCountCB(void *data, SoAction *action)
{
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    PrimitiveCount *c = (PrimitiveCount *)data;
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(c->query, GL_QUERY_RESULT, &c->count);
}

// Lowest and highest lit row of a column; lo > hi where none is lit.
struct ColumnSpan {
    int lo = 1 << 20, hi = -1;
    bool lit() const { return lo <= hi; }
};

struct DenseCase {
    const char *name;
    int n;          // samples
    double rate;    // samples a second
    bool regular;
    float widthScale; // x scale, times 4 / duration: 1 fills the window
    std::function<float(int)> value;
    // Draw style LINES and solid shapes whose back faces are culled.
    bool outlinesAndCulling = false;
};

// A reproducible noise in -1 .. 1.
float noise(int i)
{
    uint32_t x = (uint32_t)i * 2654435761u + 12345u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (float)(x & 0xffff) / 32767.5f - 1.0f;
}

class LineSpans : public Line {
  protected:
    // Renders the case at its middle time, the window 90 % of the series;
    // fills the column spans and the primitive count.
    void renderCase(const DenseCase &c, bool spans, std::vector<ColumnSpan> &columns,
                    GLuint &primitives)
    {
        const double duration = c.n / c.rate;
        if (root != nullptr)
            root->unref();
        root = new SoSeparator;
        root->ref();
        SoOrthographicCamera *camera = new SoOrthographicCamera;
        camera->position.setValue(-0.01f, -0.01f, 5);
        camera->height = 4;
        root->addChild(camera);
        SoLightModel *model = new SoLightModel;
        model->model = SoLightModel::BASE_COLOR;
        root->addChild(model);
        qvTime *clock = new qvTime;
        clock->speed = 0;
        clock->time = SbTime(duration / 2);
        root->addChild(clock);
        SoTransform *scale = new SoTransform;
        scale->scaleFactor.setValue((float)(c.widthScale * 4 / duration), 1.5f, 1);
        root->addChild(scale);
        if (c.outlinesAndCulling) {
            SoDrawStyle *style = new SoDrawStyle;
            style->style = SoDrawStyle::LINES;
            root->addChild(style);
            SoShapeHints *hints = new SoShapeHints;
            hints->vertexOrdering = SoShapeHints::COUNTERCLOCKWISE;
            hints->shapeType = SoShapeHints::SOLID;
            root->addChild(hints);
        }
        std::vector<float> values((size_t)c.n);
        for (int i = 0; i < c.n; ++i)
            values[(size_t)i] = c.value(i);
        if (c.regular) {
            qvData1RFloat *series = new qvData1RFloat;
            series->interval = (float)(1 / c.rate);
            series->data.setValues(0, c.n, values.data());
            root->addChild(series);
        } else {
            // Times a little uneven around the regular ones.
            std::vector<float> times((size_t)c.n);
            for (int i = 0; i < c.n; ++i)
                times[(size_t)i] = (float)((i + 0.4 * noise(i + 7)) / c.rate);
            qvData1NFloat *series = new qvData1NFloat;
            series->time.setValues(0, c.n, times.data());
            series->data.setValues(0, c.n, values.data());
            root->addChild(series);
        }
        PrimitiveCount count;
        SoCallback *begin = new SoCallback, *end = new SoCallback;
        begin->setCallback(beginCountCB, &count);
        end->setCallback(endCountCB, &count);
        root->addChild(begin);
        qvLine *line = new qvLine;
        line->past = SbTime(duration * 0.45);
        line->future = SbTime(duration * 0.45);
        root->addChild(line);
        root->addChild(end);

        qvLine::setColumnSpans(spans);
        CaptureStderr();
        window->render(root);
        GetCapturedStderr();
        qvLine::setColumnSpans(TRUE);
        primitives = count.count;
        if (count.query != 0)
            glDeleteQueries(1, &count.query);
        columns.assign((size_t)window->getWidth(), ColumnSpan());
        for (int x = 0; x < window->getWidth(); ++x)
            for (int y = 0; y < window->getHeight(); ++y) {
                TestWindow::Pixel p = window->at(x, y);
                if (p.r != 0 || p.g != 0 || p.b != 0) {
                    columns[(size_t)x].lo = std::min(columns[(size_t)x].lo, y);
                    columns[(size_t)x].hi = std::max(columns[(size_t)x].hi, y);
                }
            }
    }
};

TEST_F(LineSpans, PictureOfTheWholeLineColumnByColumn)
{
    const double pi = 3.14159265358979;
    const DenseCase cases[] = {
        {"sine 1 kHz", 44100, 22050, true, 1,
         [=](int i) { return 0.9f * (float)std::sin(2 * pi * 1000 * i / 22050); }},
        {"sine 2 Hz", 44100, 22050, true, 1,
         [=](int i) { return 0.9f * (float)std::sin(2 * pi * 2 * i / 22050); }},
        {"white noise", 44100, 22050, true, 1, [](int i) { return 0.8f * noise(i); }},
        {"isolated clicks", 44100, 22050, true, 1,
         [](int i) { return i % 7919 == 1000 ? 0.9f : (i % 10007 == 5000 ? -0.7f : 0.0f); }},
        // Edges between columns: the line's steps cross their borders.
        {"square wave, three samples a column", 660, 330, true, 1,
         [](int i) { return (i / 5) % 2 ? 0.9f : -0.9f; }},
        {"ten samples", 10, 5, true, 1, [](int i) { return i % 2 ? 0.5f : -0.5f; }},
        {"two million samples", 2000000, 1000000, true, 1,
         [=](int i) { return noise(i) * 0.9f * (float)std::fabs(std::sin(2 * pi * i / 400000)); }},
        {"non-regular noise and sine", 40000, 20000, false, 1,
         [=](int i) { return 0.3f * noise(i) + 0.5f * (float)std::sin(2 * pi * i / 20000); }},
        // Past both sides of the window, and drawn right to left.
        {"sine 2 Hz, zoomed in", 44100, 22050, true, 5,
         [=](int i) { return 0.9f * (float)std::sin(2 * pi * 2 * i / 22050); }},
        {"clicks, mirrored", 44100, 22050, true, -1,
         [](int i) { return i % 5003 == 17 ? 0.9f : 0.1f * noise(i); }},
        {"noise, outlines and culling", 44100, 22050, true, 1,
         [](int i) { return 0.8f * noise(i); }, true},
        {"noise, mirrored, outlines and culling", 44100, 22050, true, -1,
         [](int i) { return 0.8f * noise(i); }, true},
    };
    for (const DenseCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ColumnSpan> whole, spans;
        GLuint wholePrimitives = 0, spanPrimitives = 0;
        renderCase(c, false, whole, wholePrimitives);
        renderCase(c, true, spans, spanPrimitives);
        int litColumns = 0, mismatches = 0;
        for (size_t x = 0; x < whole.size(); ++x) {
            const ColumnSpan &w = whole[x], &s = spans[x];
            if (w.lit())
                ++litColumns;
            const bool same = w.lit() == s.lit() &&
                              (!w.lit() || (std::abs(w.lo - s.lo) <= 1 && std::abs(w.hi - s.hi) <= 1));
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "column " << x << ": whole " << w.lo << ".." << w.hi
                              << ", spans " << s.lo << ".." << s.hi;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(litColumns, c.widthScale > 1 ? 190 : 120);
        const int inWindow = (int)(c.n * 0.9);
        if (inWindow < 2 * litColumns) {
            // Too few samples a column: the whole line either way.
            EXPECT_EQ(spanPrimitives, wholePrimitives);
        } else {
            EXPECT_GE((int)wholePrimitives, inWindow - 2);
            EXPECT_LE((int)spanPrimitives, 2 * litColumns + 100);
        }
    }
}

TEST_F(LineSpans, PointsAndTurnedViewsDrawEverySample)
{
    // Points show every sample; a view that turns the line away from the
    // window's columns, or shows it in perspective at a slant, gets the
    // whole line too.
    const char *settings[] = {
        "DrawStyle { style POINTS }\n", "Rotation { rotation 0 0 1 0.5 }\n",
        "PerspectiveCamera { position 0 0 5 }\nRotation { rotation 0 1 0 0.6 }\n"};
    std::vector<float> values(4000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.8f * noise((int)i);
    for (const char *setting : settings) {
        SCOPED_TRACE(setting);
        std::vector<TestWindow::Pixel> pictures[2];
        for (int spans = 0; spans < 2; ++spans) {
            if (root != nullptr)
                root->unref();
            root = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator {\n") + kCamera +
                                   "qvTime { time 1 }\n" + setting +
                                   "qvData1RFloat { interval 0.0005 }\n"
                                   "qvLine { past 0.9 future 0.9 }\n}\n");
            ASSERT_NE(root, nullptr);
            root->ref();
            SoSearchAction search;
            search.setType(qvData1RFloat::getClassTypeId());
            search.apply(root);
            ASSERT_NE(search.getPath(), nullptr);
            ((qvData1RFloat *)search.getPath()->getTail())->data.setValues(0, (int)values.size(),
                                                                           values.data());
            qvLine::setColumnSpans(spans == 1);
            window->render(root);
            qvLine::setColumnSpans(TRUE);
            for (int y = 0; y < window->getHeight(); ++y)
                for (int x = 0; x < window->getWidth(); ++x)
                    pictures[spans].push_back(window->at(x, y));
        }
        EXPECT_GT(countLit(), 100);
        EXPECT_TRUE(pictures[0] == pictures[1]);
    }
}

TEST(ValueSummary, RangesMatchAPlainSearch)
{
    // Lengths around the block sizes, stretches of every kind of end.
    for (int n : {1, 15, 16, 17, 255, 256, 257, 5000, 70000}) {
        SCOPED_TRACE(n);
        std::vector<float> v((size_t)n);
        for (int i = 0; i < n; ++i)
            v[(size_t)i] = noise(i * 3 + n);
        if (n > 300)
            v[300] = NAN; // left out
        qvValueSummary summary;
        summary.build(v.data(), n);
        uint32_t r = 99;
        for (int k = 0; k < 400; ++k) {
            r = r * 1103515245u + 12345u;
            int from = (int)((r >> 8) % (uint32_t)(n + 1));
            r = r * 1103515245u + 12345u;
            int to = from + (int)((r >> 8) % (uint32_t)(n + 1 - from));
            if (k == 0)
                from = 0, to = n;
            float lo = 5, hi = -5;
            bool any = false;
            for (int i = from; i < to; ++i)
                if (!std::isnan(v[(size_t)i])) {
                    lo = std::min(lo, v[(size_t)i]);
                    hi = std::max(hi, v[(size_t)i]);
                    any = true;
                }
            float min = 7, max = 7;
            ASSERT_EQ(summary.range(v.data(), from, to, min, max), any) << from << ".." << to;
            if (any) {
                ASSERT_EQ(min, lo) << from << ".." << to;
                ASSERT_EQ(max, hi) << from << ".." << to;
            } else {
                EXPECT_EQ(min, 7);
            }
        }
        // Clamped to the array; nothing but no-numbers is no range.
        float min = 0, max = 0;
        EXPECT_TRUE(summary.range(v.data(), -10, n + 10, min, max));
        if (n > 300) {
            EXPECT_FALSE(summary.range(v.data(), 300, 301, min, max));
        }
    }
}

TEST(ValueSummary, SeriesRangeFollowsChangedData)
{
    qvTestInit();
    for (bool regular : {true, false}) {
        SCOPED_TRACE(regular ? "regular" : "non-regular");
        qvData1Base *series;
        SoMFFloat *data;
        if (regular) {
            qvData1RFloat *r = new qvData1RFloat;
            data = &r->data;
            series = r;
        } else {
            qvData1NFloat *nr = new qvData1NFloat;
            std::vector<float> times(1000);
            for (size_t i = 0; i < times.size(); ++i)
                times[i] = (float)i;
            nr->time.setValues(0, 1000, times.data());
            data = &nr->data;
            series = nr;
        }
        series->ref();
        std::vector<float> values(1000, 0.5f);
        values[600] = 2;
        data->setValues(0, 1000, values.data());
        float min = 0, max = 0;
        ASSERT_TRUE(series->getValueRange(500, 700, min, max));
        EXPECT_EQ(max, 2);
        EXPECT_EQ(min, 0.5f);
        // Changed in place, one value and then all of them.
        data->set1Value(610, -3);
        ASSERT_TRUE(series->getValueRange(500, 700, min, max));
        EXPECT_EQ(min, -3);
        float *edit = data->startEditing();
        for (int i = 0; i < 1000; ++i)
            edit[i] = 1;
        data->finishEditing();
        ASSERT_TRUE(series->getValueRange(0, 1000, min, max));
        EXPECT_EQ(min, 1);
        EXPECT_EQ(max, 1);
        series->getValueMinMax(min, max);
        EXPECT_EQ(min, 0); // holds 0
        EXPECT_EQ(max, 1);
        data->setNum(10);
        EXPECT_FALSE(series->getValueRange(20, 30, min, max));
        series->unref();
    }
}

} // namespace
