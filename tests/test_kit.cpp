// The kit node as a user meets it: scene files that name it, the search
// path it extends, and registration.
#include "TestSupport.h"

#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoLists.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoPackedColor.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <Inventor/engines/SoEngine.h>
#include <misc/d3d_gridcompl.h>

#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Runs the ivread program on a scene under tests/data and returns its standard output; when a
// result is passed in, the exit status and standard error are copied into it too.
std::string ivread(const std::string &scene, ProgramResult *result = nullptr)
{
    ProgramResult r = runProgram(binaryPath("ivread") + " " + sourcePath("tests/data/" + scene));
    if (result != nullptr)
        *result = r;
    return r.out;
}

TEST(KitScene, PlainProgramLoadsToolkitFromSceneFile)
{
    ProgramResult r;
    std::string out = ivread("kit_scene.iv", &r);
    ASSERT_EQ(r.status, 0) << r.err;
    // The three children must be listed in this order, so the toolkit types in the file were known
    // while the plain program read it.
    EXPECT_NE(out.find("child qvSuite\nchild qvData1RFloat\nchild qvSuite\n"), std::string::npos) << out;
}

TEST(KitScene, DirectoriesAppendedOnceInOrderPerKitNode)
{
    std::string out = ivread("kit_scene.iv");
    // The first kit node reports three directories added and the second none, and the list then
    // holds a, b and c once each, in that order.
    EXPECT_NE(out.find("added first 3 second 0\ndir [a]\ndir [b]\ndir [c]\n"), std::string::npos) << out;
}

TEST(KitScene, WrittenSceneHasNoNodeField)
{
    std::string out = ivread("kit_scene.iv");
    // The written scene follows the "---" marker; if the marker is absent, find gives npos and
    // substr throws std::out_of_range, which fails the test.
    std::string written = out.substr(out.find("---"));
    EXPECT_NE(written.find("qvData1RFloat"), std::string::npos) << written;
    EXPECT_NE(written.find("startTime\t1"), std::string::npos) << written;
    // The node field and its SFNode declaration must not appear in the written scene.
    EXPECT_EQ(written.find("SFNode"), std::string::npos) << written;
    EXPECT_EQ(written.find("node\t"), std::string::npos) << written;
}

TEST(KitScene, ToolkitNodeBeforeKitNodeDoesNotRead)
{
    ProgramResult r;
    std::string out = ivread("kit_before_node.iv", &r);
    // A data node placed before any kit node makes the read fail, and standard error names the
    // type that could not be read.
    EXPECT_NE(out.find("read failed"), std::string::npos) << out << r.err;
    EXPECT_NE(r.err.find("qvData1RFloat"), std::string::npos) << r.err;
}

// Initialises the toolkit once for all tests in this suite.
class KitInProcess : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qvTestInit(); }
};

TEST_F(KitInProcess, DefaultDirectoriesAppendOneEmptyDirectory)
{
    SoSeparator *root = readSceneString("#Inventor V2.1 ascii\n qvSuite { }");
    ASSERT_NE(root, nullptr);
    root->ref();
    // The count is taken after reading but before traversal, so the one extra entry checked below
    // comes from the bounding box action applied to the kit node.
    int before = SoInput::getDirectories().getLength();
    SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
    bbox.apply(root);
    const SbStringList &dirs = SoInput::getDirectories();
    ASSERT_EQ(dirs.getLength(), before + 1);
    EXPECT_STREQ(dirs[before]->getString(), "");
    root->unref();
}

// Abstract bases are registered as not creatable; each concrete type is expected to derive from
// the parent listed in its row.
TEST_F(KitInProcess, TypesRegisteredWithParents)
{
    struct Case {
        const char *name, *parent;
        bool creatable;
    } cases[] = {
        {"qvSuite", "Node", true},
        {"qvDataBase", "Node", false},
        {"qvData1Base", "qvDataBase", false},
        {"qvData2Base", "qvDataBase", false},
        {"qvData1RFloat", "qvData1Base", true},
        {"qvDataImage", "Node", true},
        {"qvDataImageFile", "qvDataImage", true},
        {"qvImageDisplay", "Node", true},
    };
    for (const Case &c : cases) {
        SoType t = SoType::fromName(c.name);
        ASSERT_FALSE(t.isBad()) << c.name;
        EXPECT_STREQ(t.getParent().getName().getString(), c.parent) << c.name;
        EXPECT_EQ((bool)t.canCreateInstance(), c.creatable) << c.name;
    }
    // Element types must be registered as well, or fromName returns the bad type.
    for (const char *e : {"qvNodeElement", "qvData1Element", "qvData2Element",
                          "qvDataMarksElement", "qvNormalElement", "qvTimeElement"})
        EXPECT_FALSE(SoType::fromName(e).isBad()) << e;
}

// Calling the init functions a second time must keep the class type id already in use.
TEST_F(KitInProcess, RepeatedRegistrationIsHarmless)
{
    SoType before = qvData1RFloat::getClassTypeId();
    qvSuite::initClasses();
    qvData1RFloat::initClass();
    EXPECT_EQ(qvData1RFloat::getClassTypeId(), before);
}

TEST_F(KitInProcess, DataNodeFieldHoldsNodeItself)
{
    qvData1RFloat *n = new qvData1RFloat;
    n->ref();
    // Without any assignment, the node field points at the node itself and still counts as
    // default.
    EXPECT_EQ(n->node.getValue(), n);
    EXPECT_TRUE(n->node.isDefault());
    n->data.setValue(3);
    // setValue on a multiple-value field leaves exactly one value, so getNum is 1.
    EXPECT_EQ(n->getNum(), 1);
    // Base answers of a class that overrides nothing.
    const qvDataBase *base = n;
    EXPECT_EQ(base->getValueTime(0), 0);
    n->unref();
}

// Counts the nodes destroyed while it watches them.
struct DeletionCounter {
    // Owns every sensor it creates and deletes them in the destructor.
    std::vector<SoNodeSensor *> sensors;
    int deleted = 0;
    // Fires when a watched node is destroyed and counts one deletion for it.
    static void deletedCB(void *data, SoSensor *) { ++((DeletionCounter *)data)->deleted; }
    void watch(SoNode *node)
    {
        SoNodeSensor *sensor = new SoNodeSensor;
        // The callback is set before the sensor is attached, so no deletion can go uncounted.
        sensor->setDeleteCallback(deletedCB, this);
        sensor->attach(node);
        sensors.push_back(sensor);
    }
    ~DeletionCounter()
    {
        for (SoNodeSensor *s : sensors)
            delete s;
    }
};

// Every data node of a scene, file-backed ones and one an engine is
// connected to included, goes when the scene is dropped; the connected
// engine keeps the node it reads as long as the engine lives.
TEST_F(KitInProcess, DroppedSceneFreesEveryDataNode)
{
    // Writes a sound file, a text file of marks and a grid file into a temporary directory, which
    // is removed at the end of the test.
    const std::string dir = makeTempDir();
    ASSERT_TRUE(writeSoundFile(dir + "/tone.wav", 1, 8000, {0.5f, -0.5f, 0.25f}));
    std::ofstream(dir + "/onsets.txt") << "0.5 1.5\n";
    {
        // A 2 by 1 grid gives qvData2RNFloatFile two values, which is checked after traversal; the
        // grid's output on stderr while writing is swallowed.
        D3D_GridCompl grid(2, 1);
        grid.putXScale(0, 0.0f);
        grid.putXScale(1, 0.5f);
        grid.putYScale(0, 100);
        grid.putData(0, 0, cpx{1, 0});
        grid.putData(1, 0, cpx{2, 0});
        std::ofstream out(dir + "/levels.grid", std::ios::binary);
        testing::internal::CaptureStderr();
        grid.write(out);
        testing::internal::GetCapturedStderr();
    }
    // The kit node's directory lets tone.wav and levels.grid resolve by name; the marks file uses
    // a full path. The children are the kit node at 0, seven data nodes at 1 to 7 and the
    // PackedColor at 8, whose colours come from an engine reading S's node field.
    const std::string scene =
        "#Inventor V2.1 ascii\nSeparator { qvSuite { directories \"" + dir + "\" } "
        "qvData1RFloat { data [ 1, 2, 3 ] } qvData1RFloatFile { filename \"tone.wav\" } "
        "qvData1NFloat { time [ 0, 1 ] data [ 1, 2 ] } qvData1Marks { marks 0.5 } "
        "qvData1MarksFile { filename \"" + dir + "/onsets.txt\" } "
        "DEF S qvData2RNFloat { data [ 1, 2, 3, 4 ] dim2 [ 0, 1 ] } "
        "qvData2RNFloatFile { filename \"levels.grid\" } "
        "PackedColor { orderedRGBA = qvData2ToPackedColor { qvDataNode = USE S . node } . packedColors } }";
    // The engine dropped with the scene, or kept after it.
    enum Case { DROPPED, KEPT };
    for (Case c : {DROPPED, KEPT}) {
        SoSeparator *root = readSceneString(scene);
        ASSERT_NE(root, nullptr);
        root->ref();
        std::vector<qvDataBase *> data;
        for (int i = 0; i < root->getNumChildren(); ++i)
            if (root->getChild(i)->isOfType(qvDataBase::getClassTypeId()))
                data.push_back((qvDataBase *)root->getChild(i));
        // Only the seven data nodes match; the kit node and the PackedColor do not.
        ASSERT_EQ(data.size(), 7u);
        for (qvDataBase *d : data)
            EXPECT_EQ(d->node.getValue(), d);
        SoPackedColor *colors = (SoPackedColor *)root->getChild(8);
        SoEngineOutput *output = nullptr;
        ASSERT_TRUE(colors->orderedRGBA.getConnectedEngine(output));
        SoEngine *engine = output->getContainer();
        {
            testing::internal::CaptureStderr();
            SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
            // Traversal loads the files; its warnings and stderr are thrown away so they do not
            // show up in later checks.
            bbox.apply(root);
            qvDebug::forgetWarnings();
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(data[1]->getNum(), 3);  // the files were read
            EXPECT_EQ(data[4]->getNum(), 2);
            EXPECT_EQ(data[6]->getNum(), 2);
            ASSERT_EQ(colors->orderedRGBA.getNum(), 4);

            // Written as ever: no node values, the connection from S's
            // field (which S's field list names), and it reads back.
            const std::string written = writeSceneString(root);
            EXPECT_EQ(written.find("\tnode\t"), std::string::npos) << written;
            // S's field list names node because the engine's connection refers to that field, yet
            // no value is written for it.
            EXPECT_NE(written.find("DEF S+0 qvData2RNFloat {\n\tfields [ SFNode node, MFFloat data, MFFloat dim2 ]\n"
                                   "\tdata\t[ 1, 2, 3, 4 ]\n\tdim2\t[ 0, 1 ]\n    }"),
                      std::string::npos)
                << written;
            EXPECT_NE(written.find("qvDataNode\t\t\tUSE S+0\n =\n\t\t    USE S+0\n\t\t    . node\n"),
                      std::string::npos)
                << written;
            SoSeparator *again = readSceneString(written);
            ASSERT_NE(again, nullptr) << written;
            again->ref();
            // Reading the written text back must rebuild the connection and yield the expected
            // fourth colour.
            EXPECT_EQ(((SoPackedColor *)again->getChild(8))->orderedRGBA[3], 0xff0000ffu);
            again->unref();
        }
        // In the KEPT case the engine is held before the scene is dropped, so it outlives the
        // root.
        if (c == KEPT)
            engine->ref();
        DeletionCounter counter;
        for (qvDataBase *d : data)
            counter.watch(d);
        // Dropping the root deletes all seven data nodes; in the KEPT case, S survives because the
        // engine's input still holds it.
        root->unref();
        if (c == DROPPED) {
            EXPECT_EQ(counter.deleted, 7);
            continue;
        }
        // The engine still reads S, which goes with it.
        SoSFNode *input = (SoSFNode *)engine->getField("qvDataNode");
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(counter.deleted, 6);
        EXPECT_EQ(input->getValue(), data[5]);
        EXPECT_EQ(((qvData2RNFloat *)input->getValue())->getNum(), 2);
        engine->unref();
        // Releasing the engine frees S, bringing the count to seven.
        EXPECT_EQ(counter.deleted, 7);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Whatever a file or a copy does to the node field, each data node holds
// itself there and goes when its scene goes.
TEST_F(KitInProcess, NodeFieldKeepsItsNodeWhateverSetsIt)
{
    // Each body tries to set the node field another way: NULL, a USE of A, a connection to A's
    // field, or an inline node.
    const char *bodies[] = {
        "qvData1RFloat { node NULL }",
        "qvData1Marks { node USE A }",
        "qvData2RNFloat { node = USE A . node }",
        "qvData1NFloat { node qvData1RFloat { } }",
    };
    for (const char *body : bodies)
        for (bool copied : {false, true}) {
            SoSeparator *read = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator { qvSuite { } "
                                                            "DEF A qvData1RFloat { } ") + body + " }");
            ASSERT_NE(read, nullptr) << body;
            read->ref();
            SoSeparator *root = read;
            // The copy is referenced before the original is released, so only the copy remains
            // afterwards.
            if (copied) {
                root = (SoSeparator *)read->copy();
                root->ref();
                read->unref();
            }
            DeletionCounter counter;
            // Index 0 is the kit node; children 1 and 2 are A and the node from the body.
            for (int i = 1; i < root->getNumChildren(); ++i) {
                qvDataBase *d = (qvDataBase *)root->getChild(i);
                EXPECT_EQ(d->node.getValue(), d) << body;
                // Even the body with a connection must leave the field unconnected.
                EXPECT_FALSE(d->node.isConnected()) << body;
                counter.watch(d);
            }
            EXPECT_EQ(writeSceneString(root).find("\tnode"), std::string::npos) << body;
            root->unref();
            // Only A and the body's node are watched, so two deletions are expected; the inline
            // node in the fourth body is not counted.
            EXPECT_EQ(counter.deleted, 2) << body << (copied ? " (copied)" : "");
        }
}

} // namespace
