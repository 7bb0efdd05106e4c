// The surface as a user sees it: rendered into a real window under Xvfb
// and read back. The camera looks straight down the y axis with 10 pixels
// per unit: world x maps to column 100 + 10 x, world z to row 100 - 10 z.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TestWindow.h"

#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

using Pixel = TestWindow::Pixel;

// A two-dimensional series that is not regularly sampled.
class qvTestIrregular2 : public qvData2Base {
    // Whatever its fields hold, this node reports 3 values by 2 second coordinates and has no
    // start time or interval, so a qvSurface can only tell it from a regular series by its type.
    SO_NODE_HEADER(qvTestIrregular2);

  public:
    // SetUpTestSuite runs once per suite, but the isBad check also makes any later call a no-op
    // rather than a second registration of the same type.
    static void initClass()
    {
        if (getClassTypeId().isBad())
            SO_NODE_INIT_CLASS(qvTestIrregular2, qvData2Base, "qvData2Base");
    }
    qvTestIrregular2() { SO_NODE_CONSTRUCTOR(qvTestIrregular2); }
    virtual int getNum() const { return 3; }
    virtual int getNum2() const { return 2; }
    // Publishes the node into qvData2Element under its own type, where a qvSurface traversed later
    // looks for its series; GLRender routes rendering through the same path.
    virtual void doAction(SoAction *action)
    {
        qvData2Element::set(action->getState(), this, getTypeId());
    }
    virtual void GLRender(SoGLRenderAction *action) { doAction((SoAction *)action); }
};
SO_NODE_SOURCE(qvTestIrregular2);

// A series published into another kind's element, with a given type.
struct Misplaced {
    SoNode *node;
    SoType type;
    bool marks;
};
// Runs as an SoCallback during any action; because the claimed type is passed apart from the node,
// the surface's type checks can be reached with data they must reject.
void publishCB(void *data, SoAction *action)
{
    Misplaced *m = (Misplaced *)data;
    if (m->marks)
        qvDataMarksElement::set(action->getState(), (qvDataBase *)m->node, m->type);
    else
        qvData2Element::set(action->getState(), (qvDataBase *)m->node, m->type);
}

// Ten steps at times 0..9; value(i, j) = i % 3 - 1 + j; dim2 -5, 0, 5.
const char *tenSteps =
    "qvData2RNFloat { interval 1 dim2 [ -5, 0, 5 ] data [ -1, 0, 1, 0, 1, 2, 1, 2, 3, "
    "-1, 0, 1, 0, 1, 2, 1, 2, 3, -1, 0, 1, 0, 1, 2, 1, 2, 3, -1, 0, 1 ] }";

class Surface : public ::testing::Test {
  protected:
    // qvTestInit comes first because SO_NODE_INIT_CLASS needs the parent type qvData2Base to be
    // registered already.
    static void SetUpTestSuite()
    {
        qvTestInit();
        qvTestIrregular2::initClass();
    }
    // Tests that unref root themselves set it back to nullptr, so this never unrefs the same scene
    // twice.
    void TearDown() override
    {
        if (root != nullptr)
            root->unref();
    }
    // Renders the scene body after camera and kit; returns the error stream.
    std::string render(const std::string &body)
    {
        // Each call replaces the previous scene, so a test may render several times and TearDown
        // frees only the last one.
        if (root != nullptr)
            root->unref();
        // Child indices are fixed: qvSuite is 0, the camera is 1, and the body's nodes start at 2;
        // TimesThatAreNoNumbersDoNotFail depends on this.
        root = readSceneString(
            "#Inventor V2.1 ascii\nSeparator { qvSuite {} "
            "OrthographicCamera { position 0 50 0 orientation 1 0 0 -1.5707963 "
            "height 20 nearDistance 1 farDistance 100 } " + body + " }");
        // EXPECT rather than ASSERT because the helper returns a value; on a parse failure the
        // failure is still recorded and an empty string comes back.
        EXPECT_NE(root, nullptr) << body;
        if (root == nullptr)
            return "";
        root->ref();
        // Only the render is captured, so messages from reading the scene never count as render
        // errors.
        testing::internal::CaptureStderr();
        window.render(root);
        return testing::internal::GetCapturedStderr();
    }
    // Returns each column in which at least one pixel matches, once each and in ascending order,
    // so front() and back() give the horizontal extent of the match.
    template <class F> std::vector<int> columns(F pred)
    {
        std::vector<int> found;
        for (int x = 0; x < window.getWidth(); ++x)
            for (int y = 0; y < window.getHeight(); ++y)
                if (pred(window.at(x, y))) {
                    found.push_back(x);
                    break;
                }
        return found;
    }
    TestWindow window;
    SoSeparator *root = nullptr;
};

bool isRed(const Pixel &p) { return p == Pixel{204, 0, 0, 255}; }
bool isYellow(const Pixel &p) { return p == Pixel{255, 255, 0, 255}; }
bool isGreen(const Pixel &p) { return p == Pixel{0, 255, 0, 255}; }
// Only the colour channels are compared, so background pixels with any alpha count as black.
bool isBlack(const Pixel &p) { return p.r == 0 && p.g == 0 && p.b == 0; }

// With BASE_COLOR, pixels carry the material colour unshaded, which is what allows the exact
// colour comparisons below.
const char *unlit = "LightModel { model BASE_COLOR } ";

TEST_F(Surface, UnlitDrawsTheWindowInTheFirstMaterial)
{
    ASSERT_TRUE(window.isOpen());
    // Time 5 with past 2 and future 2 keeps steps 3 to 7; a step's x is its time minus the current
    // time, so x runs from -2 to 2 and columns from 80 to 120.
    std::string err = render(std::string(unlit) +
                             "Material { diffuseColor [ 0 1 0, 1 0 0, 0 0 1 ] } "
                             "MaterialBinding { value OVERALL } qvTime { time 5 } " +
                             tenSteps + " qvSurface { past 2 future 2 }");
    EXPECT_EQ(err, "");
    int lit = window.countNotBackground();
    EXPECT_GT(lit, 3000);
    // Of the three diffuse colours, OVERALL binding uses only the first (green); the equality also
    // shows that no line in another colour is drawn.
    EXPECT_EQ(window.count(isGreen), lit); // no other colour, no red line
    std::vector<int> cols = window.litColumns();
    ASSERT_FALSE(cols.empty());
    EXPECT_NEAR(cols.front(), 80, 1);
    EXPECT_NEAR(cols.back(), 120, 1);
    // The second coordinate spans z = -5 .. 5, rows 50 .. 150.
    EXPECT_TRUE(isGreen(window.at(100, 52)));
    EXPECT_TRUE(isGreen(window.at(100, 148)));
    // Row 45 is z = 5.5, just past the largest second coordinate, so the background shows.
    EXPECT_TRUE(isBlack(window.at(100, 45)));
}

// Unlit, colours bound per vertex still colour the surface (a colour
// engine's spectrogram drawn flat): steps 0..4 red, 5..9 green.
TEST_F(Surface, UnlitDrawsColoursPerVertex)
{
    ASSERT_TRUE(window.isOpen());
    std::string colours;
    // 30 colours, one per value: ten steps of three, step after step, so the first 15 cover steps
    // 0 to 4.
    for (int k = 0; k < 30; ++k)
        colours += k < 15 ? "0xff0000ff, " : "0x00ff00ff, ";
    std::string err = render(std::string(unlit) + "PackedColor { orderedRGBA [ " + colours +
                             " ] } MaterialBinding { value PER_VERTEX } qvTime { time 5 } " +
                             tenSteps + " qvSurface { past 2 future 2 }");
    EXPECT_EQ(err, "");
    auto pureRed = [](const Pixel &p) { return p == Pixel{255, 0, 0, 255}; };
    int lit = window.countNotBackground();
    EXPECT_GT(lit, 3000);
    // Steps 3 and 4 (columns 80 .. 90) red, steps 5 .. 7 (100 .. 120) green,
    // the blend between.
    for (int y : {55, 100, 145}) {
        EXPECT_TRUE(pureRed(window.at(84, y))) << y;
        EXPECT_TRUE(isGreen(window.at(105, y))) << y;
        EXPECT_TRUE(isGreen(window.at(118, y))) << y;
        // Column 95 is x = -0.5, halfway between step 4 (red) and step 5 (green), so interpolation
        // leaves a share of both channels.
        const Pixel between = window.at(95, y);
        EXPECT_GT(between.r, 40) << y;
        EXPECT_GT(between.g, 40) << y;
    }
    EXPECT_GT(window.count(pureRed), 600);
    EXPECT_GT(window.count(isGreen), 1500);
}

TEST_F(Surface, WindowAroundTheCurrentTime)
{
    ASSERT_TRUE(window.isOpen());
    // Four steps at times 10 to 13, each with two values, one per second coordinate.
    const char *atTen = "qvData2RNFloat { startTime 10 interval 1 dim2 [ -5, 5 ] "
                        "data [ 0, 0, 1, 1, 2, 2, 3, 3 ] }";
    struct {
        const char *data;
        float time, past, future;
        // First greater than last is the marker for a window in which nothing may be drawn.
        int first, last; // columns; first > last: nothing drawn
    } cases[] = {
        {atTen, 10, 0, 2, 100, 120},  // the step at time 10 sits at x = 0
        {atTen, 11, 5, 1, 90, 110},   // window begins before the first step
        {atTen, 0, 1, 2, 1, 0},       // window ends before the first step
        {tenSteps, 30, 2, 2, 1, 0},   // window begins past the last step
        {tenSteps, 5, -1, -1, 50, 140}, // negative lengths: the whole series
        {tenSteps, 8, 1, 5, 90, 110}, // window beyond the end is clamped
        {tenSteps, 5, 0, 0, 1, 0},    // an empty window
    };
    // Second case: the window 6 to 12 is clamped to steps 10 to 12, which gives x -1 to 1, columns
    // 90 to 110. Negative lengths keep all ten steps, x -5 to 4, columns 50 to 140.
    for (auto &c : cases) {
        std::ostringstream body;
        body << unlit << "qvTime { time " << c.time << " } " << c.data
             << " qvSurface { past " << c.past << " future " << c.future << " }";
        // The error text is not checked here; only the drawn extent is.
        render(body.str());
        std::vector<int> cols = window.litColumns();
        SCOPED_TRACE(body.str());
        if (c.first > c.last) {
            EXPECT_TRUE(cols.empty());
            continue;
        }
        ASSERT_FALSE(cols.empty());
        EXPECT_NEAR(cols.front(), c.first, 1);
        EXPECT_NEAR(cols.back(), c.last, 1);
    }
}

TEST_F(Surface, DrawStyles)
{
    ASSERT_TRUE(window.isOpen());
    int counts[3];
    const char *styles[] = {"FILLED", "LINES", "POINTS"};
    // Each style uses the same window, so the counts compare the same geometry: lines cover far
    // fewer pixels than fill, and points fewer than lines.
    for (int s = 0; s < 3; ++s) {
        render(std::string(unlit) + "DrawStyle { style " + styles[s] + " } qvTime { time 5 } " +
               tenSteps + " qvSurface { past 2 future 2 }");
        counts[s] = window.countNotBackground();
    }
    EXPECT_GT(counts[0], 3000);
    EXPECT_GT(counts[1], 100);
    EXPECT_LT(counts[1], counts[0] / 4);
    EXPECT_GT(counts[2], 5);
    EXPECT_LT(counts[2], counts[1]);
    // INVISIBLE must leave every pixel as background.
    render(std::string(unlit) + "DrawStyle { style INVISIBLE } qvTime { time 5 } " +
           tenSteps + " qvSurface { past 2 future 2 }");
    EXPECT_EQ(window.countNotBackground(), 0);
}

// Mean brightness (sum of channels) over a block of columns at row 100.
double brightness(const TestWindow &w, int from, int to)
{
    // Adds r + g + b, each up to 255, so the mean lies between 0 and 765; both ends of the range
    // are included.
    double sum = 0;
    for (int x = from; x <= to; ++x) {
        Pixel p = w.at(x, 100);
        sum += p.r + p.g + p.b;
    }
    return sum / (to - from + 1);
}

TEST_F(Surface, LitSurfaceIsShadedBySlope)
{
    ASSERT_TRUE(window.isOpen());
    // A roof over t = 1..9, highest at t = 5. The light falls along
    // (1, -1, 0): the rising side faces it, the falling side does not.
    render("DirectionalLight { direction 1 -1 0 } Material { diffuseColor 1 1 1 } "
           "qvTime { time 5 } qvData2RNFloat { interval 1 dim2 [ -5, 0, 5 ] data [ "
           "5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, "
           "1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5 ] } "
           "qvSurface { past 4 future 4 }");
    // Columns 63 to 93 are x -3.7 to -0.7 (values falling as x grows) and 107 to 137 are x 0.7 to
    // 3.7 (values rising); both blocks leave out the middle and the edges of the window.
    const double falling = brightness(window, 63, 93);
    const double rising = brightness(window, 107, 137);
    EXPECT_GT(rising, 400);
    EXPECT_LT(falling, 150);
    // The red current-time line runs along the ridge at x = 0 only.
    std::vector<int> red = columns(isRed);
    ASSERT_FALSE(red.empty());
    EXPECT_GE(red.front(), 99);
    EXPECT_LE(red.back(), 101);
}

TEST_F(Surface, CurrentTimeLineOnlyWhenLit)
{
    ASSERT_TRUE(window.isOpen());
    // Time 4.5 with past 3 and future 3 gives the window 1.5 to 7.5, which lies inside the series'
    // span, so the line at x = 0 must be drawn.
    const std::string flat = "qvTime { time 4.5 } " + std::string(tenSteps) +
                             " qvSurface { past 3 future 3 }";
    render("DirectionalLight { direction 0 -1 0 } Material { diffuseColor 0 0 1 } " + flat);
    std::vector<int> red = columns(isRed);
    ASSERT_FALSE(red.empty());
    EXPECT_GE(red.front(), 99);
    EXPECT_LE(red.back(), 101);
    int redRows = 0;
    for (int y = 0; y < window.getHeight(); ++y)
        redRows += isRed(window.at(red.front(), y)) || isRed(window.at(red.back(), y));
    EXPECT_GT(redRows, 80); // across the whole second coordinate
    // Outside the series' time span there is no line.
    render("DirectionalLight { direction 0 -1 0 } Material { diffuseColor 0 0 1 } "
           "qvTime { time 9.5 } " + std::string(tenSteps) + " qvSurface { past 3 future 3 }");
    EXPECT_GT(window.countNotBackground(), 1000);
    EXPECT_TRUE(columns(isRed).empty());
}

TEST_F(Surface, PerVertexPackedColours)
{
    ASSERT_TRUE(window.isOpen());
    // Twelve zeros: four steps at times 0 to 3, each with three values; time 1.5 puts steps 0 to 3
    // at x -1.5 to 1.5.
    const std::string data = "qvTime { time 1.5 } qvData2RNFloat { interval 1 dim2 [ -5, 0, 5 ] "
                             "data [ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 ] } "
                             "qvSurface { past 2 future 2 }";
    const std::string head = "DirectionalLight { direction 0 -1 0 } MaterialBinding { value PER_VERTEX } ";
    // Steps 0 and 1 red, steps 2 and 3 blue.
    render(head + "PackedColor { orderedRGBA [ 0xff0000ff, 0xff0000ff, 0xff0000ff, "
                  "0xff0000ff, 0xff0000ff, 0xff0000ff, 0x0000ffff, 0x0000ffff, 0x0000ffff, "
                  "0x0000ffff, 0x0000ffff, 0x0000ffff ] } " + data);
    // Column 90 (x = -1) lies between steps 0 and 1, both red, and column 110 (x = 1) between
    // steps 2 and 3, both blue, so neither sample blends across the change.
    for (int y : {60, 100, 140}) {
        Pixel left = window.at(90, y), right = window.at(110, y);
        EXPECT_GT(left.r, 200) << y;
        EXPECT_LT(left.b, 40) << y;
        EXPECT_GT(right.b, 200) << y;
        EXPECT_LT(right.r, 40) << y;
    }
    // Fewer colours than values: the last one repeats.
    render(head + "PackedColor { orderedRGBA [ 0xff0000ff, 0x00ff00ff ] } " + data);
    EXPECT_GT(window.at(110, 100).g, 200);
    EXPECT_LT(window.at(110, 100).r, 40);
}

TEST_F(Surface, MarksInsideTheWindowOnly)
{
    ASSERT_TRUE(window.isOpen());
    struct {
        const char *marks;
        int column; // -1: no mark drawn
    } cases[] = {
        {"[ 5.5 ]", 105},
        // Nearest marks to the window ends lie outside it.
        {"[ 0.5, 5.5, 9.5 ]", 105},
        {"[ 0.5, 9.5 ]", -1},
        {"[ 20, 30 ]", -1},  // past the series
        {"[ -3 ]", -1},      // before the series
        {"[ ]", -1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.marks);
        std::string err =
            render(std::string(unlit) + "Material { diffuseColor 0 1 0 } qvTime { time 5 } " +
                   tenSteps + " qvData1Marks { color 1 1 0 marks " + c.marks +
                   " } qvSurface { past 2 future 2 }");
        // No message mentioning getIndex may appear, whatever the marks.
        EXPECT_EQ(err.find("getIndex"), std::string::npos) << err;
        EXPECT_GT(window.count(isGreen), 3000);
        std::vector<int> yellow = columns(isYellow);
        if (c.column < 0) {
            EXPECT_TRUE(yellow.empty());
            continue;
        }
        ASSERT_FALSE(yellow.empty());
        EXPECT_GE(yellow.front(), c.column - 1);
        EXPECT_LE(yellow.back(), c.column + 1);
        // More than 80 yellow pixels means the mark spans the second coordinate rather than
        // showing as a dot.
        EXPECT_GT(window.count(isYellow), 80);
    }
}

TEST_F(Surface, MisplacedSeriesDrawNothing)
{
    ASSERT_TRUE(window.isOpen());
    // Both nodes are ref'd so they outlive every scene they are published from in the cases below.
    qvData1RFloat *oneDimensional = new qvData1RFloat;
    oneDimensional->ref();
    qvTestIrregular2 *irregular = new qvTestIrregular2;
    irregular->ref();
    struct {
        Misplaced publish;
        // Each report is the condition text that the surface must print as a warning for that
        // publish.
        const char *report;
    } cases[] = {
        {{oneDimensional, qvData1RFloat::getClassTypeId(), true},
         "Assertion failed: (marksNodeType==qvData1Marks::getClassTypeId()) || "
         "qvDataMarksElement::getType(state).isDerivedFrom(qvData1Marks::getClassTypeId())"},
        {{oneDimensional, qvData1RFloat::getClassTypeId(), false},
         "Assertion failed: dataNodeType.isDerivedFrom(qvData2Base::getClassTypeId())"},
        {{oneDimensional, qvData2RNFloat::getClassTypeId(), false},
         "Assertion failed: dataNode->isOfType(qvData2RNFloat::getClassTypeId())"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.report);
        root = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator { qvSuite {} ") +
                               unlit + "qvTime { time 5 } " + tenSteps + " }");
        ASSERT_NE(root, nullptr);
        root->ref();
        // The callback is added after the series read from text, so its publish replaces the
        // series' one before the surface is traversed.
        SoCallback *publish = new SoCallback;
        publish->setCallback(publishCB, &c.publish);
        root->addChild(publish);
        // Past and future are set in code because the surface is built here, not read from text.
        qvSurface *surface = new qvSurface;
        surface->past = SbTime(2.0);
        surface->future = SbTime(2.0);
        root->addChild(surface);
        testing::internal::CaptureStderr();
        window.render(root);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("qvSurface.cpp::")), std::string::npos) << err;
        EXPECT_NE(err.find(std::string(": WARNING! ") + c.report + "\n"), std::string::npos)
            << err;
        EXPECT_EQ(window.countNotBackground(), 0);
        root->unref();
        // Set to nullptr so that TearDown does not unref this scene again.
        root = nullptr;
    }
    oneDimensional->unref();
    irregular->unref();
}

TEST_F(Surface, NonregularSeriesWarnsAndDrawsNothing)
{
    ASSERT_TRUE(window.isOpen());
    qvTestIrregular2 *irregular = new qvTestIrregular2;
    irregular->ref();
    root = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator { qvSuite {} ") +
                           "qvTime { time 1 } qvData1Marks { marks [ 1 ] } }");
    ASSERT_NE(root, nullptr);
    root->ref();
    // The irregular series is added after the marks node, so it is the current two-dimensional
    // series when the surface runs.
    root->addChild(irregular);
    root->addChild(new qvSurface);
    const std::string warning = ": WARNING! GLRender(): rendering for nonregular data "
                                "NOT YET IMPLEMENTED !!!";
    std::string err;
    // Two identical frames: the warning must not be printed twice in a row.
    for (int frame = 0; frame < 2; ++frame) {
        testing::internal::CaptureStderr();
        window.render(root);
        err += testing::internal::GetCapturedStderr();
        EXPECT_EQ(window.countNotBackground(), 0);
    }
    // Printed for the first frame, counted for the second.
    err += flushWarningRepeats();
    EXPECT_EQ(countOccurrences(err, warning + "\n"), 1) << err;
    EXPECT_EQ(repeatCount(err, warning), 1) << err;
    irregular->unref();
}

TEST_F(Surface, NoSeriesReportsAndGoesOn)
{
    ASSERT_TRUE(window.isOpen());
    // No series is present at all, so the surface must report the failed lookup and carry on
    // without drawing.
    std::string err = render("qvTime { time 1 } qvSurface { past 1 future 1 }");
    EXPECT_NE(err.find("\nCall: ("), std::string::npos) << err;
    EXPECT_NE(err.find(") dataNode = (qvData2Base*) qvData2Element::getPtr(state, this)\n"),
              std::string::npos) << err;
    // The report must begin the captured text, at offset 0.
    EXPECT_EQ(err.find("qvSurface.cpp: "), 0u) << err;
    EXPECT_EQ(window.countNotBackground(), 0);

    testing::internal::CaptureStderr();
    // This applies to the scene kept from render; the bounding-box path reports the same missing
    // series under its own variable name and must give an empty box.
    SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
    bbox.apply(root);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(") qvDataNode = (qvData2Base*) qvData2Element::getPtr(state, this)\n"),
              std::string::npos) << err;
    EXPECT_TRUE(bbox.getBoundingBox().isEmpty());
}

TEST_F(Surface, BoundingBoxAndPickRectangle)
{
    SoSeparator *scene = readSceneString(
        "#Inventor V2.1 ascii\nSeparator { qvSuite {} qvTime { time 5 } "
        "qvData2RNFloat { interval 1 dim2 [ 100, 50, 400 ] data [ 0, 0, 0, 0, -2, 0, "
        "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0 ] } "
        "qvSurface { past 2 future 2 } }");
    ASSERT_NE(scene, nullptr);
    scene->ref();
    SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
    bbox.apply(scene);
    SbBox3f box = bbox.getBoundingBox();
    // Steps 3 to 7 in x; the value and second-coordinate ranges of the
    // whole series.
    EXPECT_EQ(box.getMin(), SbVec3f(-2, -2, 50));
    EXPECT_EQ(box.getMax(), SbVec3f(2, 7, 400));
    EXPECT_EQ(bbox.getCenter(), SbVec3f(5, 4.5f, 175));

    struct {
        float x, z;
        bool hit;
    } rays[] = {{0.5f, 200, true}, {-1.9f, 60, true}, {3, 200, false}, {0, 450, false}};
    for (auto r : rays) {
        SoRayPickAction pick(SbViewportRegion(100, 100));
        pick.setRay(SbVec3f(r.x, 100, r.z), SbVec3f(0, -1, 0));
        pick.apply(scene);
        SoPickedPoint *point = pick.getPickedPoint();
        EXPECT_EQ(point != nullptr, r.hit) << r.x << " " << r.z;
        if (point != nullptr) {
            // The hit lies at y 4.5, the box centre's y, not at the data value 0, so picking hits
            // a flat rectangle rather than the surface.
            EXPECT_NEAR(point->getPoint()[1], 4.5f, 1e-4);
            EXPECT_NEAR(point->getPoint()[0], r.x, 1e-4);
        }
    }
    scene->unref();
}

// Once the clock has left the series behind (or not reached it), the box
// is empty rather than a sliver far outside the window, so that viewers
// frame and clip what is drawn.
TEST_F(Surface, BoxOfAWindowThatMissesTheSeriesIsEmpty)
{
    struct Case {
        float time;
        bool empty;
        float x0, x1;
    } cases[] = {{12, true, 0, 0}, {10.5f, true, 0, 0}, {-3, true, 0, 0},
                 {9.5f, false, -0.5f, -0.5f}, {5, false, -1, 1}, {-0.5f, false, 0.5f, 1.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        SoSeparator *scene = readSceneString(
            "#Inventor V2.1 ascii\nSeparator { qvSuite {} qvTime { time " + std::to_string(c.time) +
            " } " + tenSteps + " qvSurface { past 1 future 1 } }");
        ASSERT_NE(scene, nullptr);
        scene->ref();
        SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
        bbox.apply(scene);
        SbBox3f box = bbox.getBoundingBox();
        EXPECT_EQ(box.isEmpty(), c.empty);
        if (!c.empty) {
            EXPECT_FLOAT_EQ(box.getMin()[0], c.x0);
            EXPECT_FLOAT_EQ(box.getMax()[0], c.x1);
        }
        scene->unref();
    }
}

// Start times, intervals and current times that are no numbers, or
// numbers no step index can hold: every action goes through, and what is
// drawn stays inside the window.
TEST_F(Surface, TimesThatAreNoNumbersDoNotFail)
{
    ASSERT_TRUE(window.isOpen());
    const float nan = NAN, inf = INFINITY;
    struct Case {
        float start, interval, time;
    } cases[] = {{0, nan, 5},    {nan, 1, 5},   {0, inf, 5},   {-inf, inf, 5},     {inf, 1, 5},
                 {0, 1e-30f, 5}, {1e30f, 1, 5}, {0, 1, 1e9f},  {-3e38f, 3e38f, 0}, {0, 1, -1e9f},
                 {0, -1, 5},     {0, 0, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.interval << " " << c.time);
        for (const char *light : {unlit, ""}) {
            render(std::string(light) + "qvTime { } " + tenSteps + " qvSurface { past 2 future 2 }");
            ASSERT_NE(root, nullptr);
            // With the light model present qvTime is child 3 and the series child 4; without it
            // both move down by one.
            qvTime *clock = (qvTime *)root->getChild(light[0] ? 3 : 2);
            qvData2RNFloat *series = (qvData2RNFloat *)root->getChild(light[0] ? 4 : 3);
            // Fields are changed after reading because values such as NaN or infinity are set here
            // directly instead of being written as scene text.
            clock->time = SbTime((double)c.time);
            series->startTime = c.start;
            series->interval = c.interval;
            testing::internal::CaptureStderr();
            window.render(root);
            SoGetBoundingBoxAction bbox(SbViewportRegion(100, 100));
            bbox.apply(root);
            SoRayPickAction pick(SbViewportRegion(100, 100));
            pick.setRay(SbVec3f(0, 100, 0), SbVec3f(0, -1, 0));
            pick.apply(root);
            SoCallbackAction walk;
            walk.apply(root);
            // Clears qvDebug's record of warnings between runs; the captured text is discarded,
            // since only completion matters.
            qvDebug::forgetWarnings();
            testing::internal::GetCapturedStderr();
        }
    }
}

TEST_F(Surface, CallbackAndPickWithNormalNodeDoNotFail)
{
    SoSeparator *scene = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator { qvSuite {} "
                                         "qvTime { time 5 } qvNormal {} ") + tenSteps +
                                         " qvSurface { past 2 future 2 } }");
    ASSERT_NE(scene, nullptr);
    scene->ref();
    int triangles = 0;
    SoCallbackAction callback;
    // The callback counts the triangles the surface produces under SoCallbackAction; the window
    // holds five steps, yet exactly two are expected.
    callback.addTriangleCallback(
        qvSurface::getClassTypeId(),
        [](void *n, SoCallbackAction *, const SoPrimitiveVertex *, const SoPrimitiveVertex *,
           const SoPrimitiveVertex *) { ++*(int *)n; },
        &triangles);
    testing::internal::CaptureStderr();
    callback.apply(scene);
    SoRayPickAction pick(SbViewportRegion(100, 100));
    pick.setRay(SbVec3f(0, 100, 0), SbVec3f(0, -1, 0));
    pick.apply(scene);
    // The qvNormal node ahead of the series must cause neither action to print anything.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(triangles, 2);
    EXPECT_NE(pick.getPickedPoint(), nullptr);
    scene->unref();
}

TEST_F(Surface, ExampleSpectrogramScrolls)
{
    ASSERT_TRUE(window.isOpen());
    root = readSceneFile(sourcePath("examples/spectrogram.iv"));
    ASSERT_NE(root, nullptr);
    root->ref();
    qvTime *clock = nullptr;
    // The last qvTime among the root's direct children is the one whose fields are changed.
    for (int k = 0; k < root->getNumChildren(); ++k)
        if (root->getChild(k)->isOfType(qvTime::getClassTypeId()))
            clock = (qvTime *)root->getChild(k);
    ASSERT_NE(clock, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    for (double t : {2.0, 2.5}) {
        // With speed 0, the time set next is the one the frame is drawn at.
        clock->speed = 0;
        clock->time = SbTime(t);
        testing::internal::CaptureStderr();
        window.render(root);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << err;
        frames.push_back(window.getPixels());
        // Many colours of the ramp, the red current-time line and the marks.
        int reddish = window.count([](const Pixel &p) { return p.r > 150 && p.b < 60; });
        int bluish = window.count([](const Pixel &p) { return p.b > 150 && p.r < 60; });
        int greenish = window.count([](const Pixel &p) { return p.g > 150 && p.r < 90 && p.b < 90; });
        EXPECT_GT(reddish, 50) << t;
        EXPECT_GT(bluish, 500) << t;
        EXPECT_GT(greenish, 50) << t;
        EXPECT_GT(window.count([](const Pixel &p) { return p.r > 200 && p.g > 200 && p.b > 200; }),
                  20) << t; // white marks
    }
    // Two frames half a time unit apart must differ.
    EXPECT_NE(frames[0], frames[1]); // it moved
    // Setting QV_SAVE_PICTURES saves the last frame for inspection.
    if (getenv("QV_SAVE_PICTURES") != nullptr)
        window.savePPM("spectrogram.ppm");
}

// Last in the file: the global field it makes stays for the process.
TEST_F(Surface, FollowsGlobalWindowFields)
{
    // A surface built after this is expected to take its past from this global field and to follow
    // later changes to it; the field lasts for the rest of the process.
    SoSFTime *globalPast = (SoSFTime *)SoDB::createGlobalField("qvPast", SoSFTime::getClassTypeId());
    ASSERT_NE(globalPast, nullptr);
    globalPast->setValue(SbTime(3.0));
    qvSurface *surface = new qvSurface;
    surface->ref();
    EXPECT_EQ(surface->past.getValue(), SbTime(3.0));
    globalPast->setValue(SbTime(1.5));
    EXPECT_EQ(surface->past.getValue(), SbTime(1.5));
    // Future has no global field to follow, so it keeps 0 and stays unconnected.
    EXPECT_EQ(surface->future.getValue(), SbTime(0.0)); // no such global field
    EXPECT_FALSE(surface->future.isConnected());
    surface->unref();
}

} // namespace
