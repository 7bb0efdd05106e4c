// Time marks: the nearest-mark search, the range and index warnings, and
// the marks file (white space of any kind, read once, tried again when it
// appears, never written back into scenes).
#include "TestSupport.h"

#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets a fresh fixture, so `dir` starts empty and every test writes into its own
// temporary directory. Nodes made through `make` are held by `nodes` for the whole test.
class Marks : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so `qvTestInit` is called once however many
    // tests run.
    static void SetUpTestSuite() { qvTestInit(); }

    template <class T> T *make() { return nodes.make<T>(); }
    // The count is set first, so an empty list leaves the field with no values. `setValues` is
    // skipped when the list is empty, so it is never called with a count of zero.
    static void setMarks(qvData1Marks *n, std::vector<float> values)
    {
        n->marks.setNum((int)values.size());
        if (!values.empty())
            n->marks.setValues(0, (int)values.size(), values.data());
    }
    // Copies `getNum()` values from the start of the field, so a field with no values gives an
    // empty vector.
    static std::vector<float> marksOf(const qvData1Marks *n)
    {
        return std::vector<float>(n->marks.getValues(0),
                                  n->marks.getValues(0) + n->marks.getNum());
    }
    // The directory is made on the first call and reused by later calls in the same test.
    // Rewriting a name, as `FileReadOnceAndNotWrittenBack` does, therefore replaces the earlier
    // file.
    std::string writeFile(const std::string &name, const std::string &text)
    {
        if (dir.empty())
            dir = makeTempDir();
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the path is returned. Binary mode keeps tabs and line ends byte for byte.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A bounding-box traversal of node; returns what was on the error stream.
    static std::string traverse(SoNode *node)
    {
        // Capture has to start before `apply`, since the warnings checked by the tests are printed
        // while the nodes' `doAction` runs.
        testing::internal::CaptureStderr();
        SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
        bbox.apply(node);
        return testing::internal::GetCapturedStderr();
    }
    NodeKeeper nodes;
    std::string dir;
};

TEST_F(Marks, Defaults)
{
    qvData1Marks *n = make<qvData1Marks>();
    EXPECT_EQ(marksOf(n), std::vector<float>{0.0f});
    EXPECT_EQ(n->color.getValue(), SbColor(0, 0, 1));
    EXPECT_TRUE(n->isRegularSampled());
    EXPECT_EQ(make<qvData1MarksFile>()->getRealClassTypeId(),
              qvData1Marks::getClassTypeId());
    EXPECT_EQ(n->getIndex(123.0f, 0), 0);
}

TEST_F(Marks, NearestMarkFromEitherStart)
{
    qvData1Marks *n = make<qvData1Marks>();
    setMarks(n, {0, 0.125f, 0.25f, 0.75f});
    // `from0` and `from3` are the expected indices when the search starts at the first mark and at
    // the last mark (index 3). With marks 0, 0.125, 0.25, 0.75, t = 0.45 lies 0.2 from 0.25 and
    // 0.3 from 0.75, so index 2 is expected. t = 0.55 lies 0.3 and 0.2 from them, so index 3 is
    // expected.
    struct {
        float t;
        int from0, from3;
    } cases[] = {{-1, 0, 0},      {0.05f, 0, 0},  {0.15f, 1, 1}, {0.2f, 2, 2},
                 {0.45f, 2, 2},   {0.55f, 3, 3},  {9, 3, 3},
                 // exactly between two marks: later forward, earlier backward
                 {0.1875f, 2, 1}};
    // Each case is checked from four starts. The results from 99 and -5 must equal those from 3
    // and 0.
    for (auto c : cases) {
        EXPECT_EQ(n->getIndex(c.t, 0), c.from0) << c.t;
        EXPECT_EQ(n->getIndex(c.t, 3), c.from3) << c.t;
        // Start indices outside the list are kept inside it.
        EXPECT_EQ(n->getIndex(c.t, 99), c.from3) << c.t;
        EXPECT_EQ(n->getIndex(c.t, -5), c.from0) << c.t;
    }
    // For this sorted list the time range is simply the first and last marks.
    EXPECT_EQ(n->getTimeMin(), 0.0f);
    EXPECT_EQ(n->getTimeMax(), 0.75f);
    // Both are preset to a value that appears in no list, so the checks below see values that were
    // written by `getValueMinMax`.
    float min = 9, max = 9;
    // The list is deliberately unsorted. The smallest value is 1 and the largest is 3, yet the
    // expected results are 3 and 2, the first and last marks.
    setMarks(n, {3, 1, 2});
    n->getValueMinMax(min, max); // first and last, not a search
    EXPECT_EQ(min, 3.0f);
    EXPECT_EQ(max, 2.0f);
}

TEST_F(Marks, IndexWarnings)
{
    qvData1Marks *n = make<qvData1Marks>();
    setMarks(n, {1, 2, 3});
    testing::internal::CaptureStderr();
    // With three marks, index 5 and index -1 are both out of range. Each gives a warning and a
    // zero or null result, while index 2 still returns a pointer to the last mark, 3.
    EXPECT_EQ(n->getTime(5), 0.0f);
    EXPECT_EQ(n->getValue(-1), nullptr);
    EXPECT_EQ(*n->getValue(2), 3.0f);
    std::string err = testing::internal::GetCapturedStderr();
    // Position 0 means the captured text must begin with the source file name. No other output may
    // come before the first warning.
    EXPECT_EQ(err.find("qvData1Marks.cpp::"), 0u) << err;
    EXPECT_NE(err.find(": WARNING! getValue(): index (5) out of range,  return -1!\n"),
              std::string::npos) << err;
    EXPECT_NE(err.find(": WARNING! getValue(): index (-1) out of range,  return -1!\n"),
              std::string::npos) << err;

    // With no marks at all, the search returns -1 and warns with the time it was asked for. Only
    // that warning is checked; the range getters must still return 0.
    setMarks(n, {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(n->getIndex(2.5f, 0), -1);
    float min = 7, max = 7;
    n->getValueMinMax(min, max);
    EXPECT_EQ(n->getTimeMin(), 0.0f);
    EXPECT_EQ(n->getTimeMax(), 0.0f);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": WARNING! getIndexByTime: no data in time!2.5\n"),
              std::string::npos) << err;
}

// A probe placed after the file node in the same separator reads the traversal state that the file
// node left behind.
TEST_F(Marks, PublishedIntoTheMarksElementOnly)
{
    struct Seen {
        const qvDataBase *marks = nullptr, *data1 = nullptr;
        SoType type;
    } seen;
    SoSeparator *root = new SoSeparator;
    // The root is ref'd so it survives both traversals. The unref at the end frees the file node
    // and the probe with it.
    root->ref();
    qvData1MarksFile *file = new qvData1MarksFile;
    root->addChild(file);
    SoCallback *probe = new SoCallback;
    // The lambda captures nothing, so it converts to the plain function pointer that `setCallback`
    // takes. The data pointer carries `seen` into it.
    probe->setCallback(
        [](void *data, SoAction *action) {
            Seen *s = (Seen *)data;
            s->marks = qvDataMarksElement::getPtr(action->getState(), nullptr);
            s->type = qvDataMarksElement::getType(action->getState());
            s->data1 = qvData1Element::getPtr(action->getState(), nullptr);
        },
        &seen);
    root->addChild(probe);
    traverse(root);
    EXPECT_EQ(seen.marks, file);
    // The type recorded is the file class itself, not the `getRealClassTypeId` value checked in
    // `Defaults`. The node is published as marks and never as a `qvData1Element`.
    EXPECT_EQ(seen.type, qvData1MarksFile::getClassTypeId());
    EXPECT_EQ(seen.data1, nullptr);

    seen = Seen();
    // Once the marks field is ignored, the node no longer publishes itself as marks.
    file->marks.setIgnored(TRUE);
    traverse(root);
    EXPECT_EQ(seen.marks, nullptr);
    root->unref();
}

TEST_F(Marks, FileWithMixedWhiteSpace)
{
    struct {
        const char *text;
        std::vector<float> marks;
    } cases[] = {
        {"0.5 1.25\n\n3e0\t4\n", {0.5f, 1.25f, 3, 4}},
        {"  -1.5e-1\t\t+2.\n7", {-0.15f, 2, 7}}, // no line end after the last
        {"", {}},
        {" \n\t\n", {}},
        {"1 2 x3 4\n", {1, 2}}, // a token that is no number ends the list
    };
    // `k` gives each case its own file name, m0 to m4, so no case reads another's file.
    int k = 0;
    for (auto &c : cases) {
        qvData1MarksFile *n = make<qvData1MarksFile>();
        // `c_str` is used within the full expression, while the temporary path string returned by
        // `writeFile` still exists.
        n->filename = writeFile("m" + std::to_string(k++), c.text).c_str();
        // An empty traversal output is required even for empty text and for the stray token `x3`.
        // Neither of these is reported.
        EXPECT_EQ(traverse(n), "") << c.text;
        EXPECT_EQ(marksOf(n), c.marks) << c.text;
        // Marks that come from the file leave the field marked as default. This is what keeps them
        // out of written scenes (see `FileReadOnceAndNotWrittenBack`).
        EXPECT_TRUE(n->marks.isDefault());
    }
    qvData1MarksFile *n = make<qvData1MarksFile>();
    n->filename = writeFile("edge", "0.5 1.25\n\n3e0\t4\n").c_str();
    traverse(n);
    float min, max;
    // The marks are 0.5, 1.25, 3 and 4. Time 1.9 is 0.65 from 1.25 and 1.1 from 3, so the search
    // gives index 1. Time 2.2 is 0.95 and 0.8 away, so it gives index 2.
    n->getValueMinMax(min, max);
    EXPECT_EQ(min, 0.5f);
    EXPECT_EQ(max, 4.0f);
    EXPECT_EQ(n->getIndex(1.9f, 0), 1);
    EXPECT_EQ(n->getIndex(2.2f, 0), 2);
}

// Marks are times: a file with one that is no finite number is refused.
TEST_F(Marks, FileWithMarksThatAreNoTimesIsRefused)
{
    // The mark number in each warning counts from 0 over the file's values. The value -1e39 lies
    // beyond the float range, and the expected warning names it -inf.
    struct Case {
        const char *text, *warning;
    } cases[] = {
        {"1 nan 2", "_readFileASCII(): mark 1 is nan, not a time. file: "},
        {"inf", "_readFileASCII(): mark 0 is inf, not a time. file: "},
        {"1 2 -1e39", "_readFileASCII(): mark 2 is -inf, not a time. file: "},
    };
    for (const Case &c : cases) {
        qvData1MarksFile *n = make<qvData1MarksFile>();
        // The case text goes into the file name, so these paths also contain spaces.
        const std::string path = writeFile(std::string("bad ") + c.text, c.text);
        n->filename = path.c_str();
        const std::string err = traverse(n);
        EXPECT_NE(err.find(std::string("WARNING! ") + c.warning + path + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find("doAction() error file read,  filename: " + path), std::string::npos) << err;
        // A refused file leaves the default single mark 0. The finite marks before the bad one,
        // such as the 1 in "1 nan 2", are not kept.
        EXPECT_EQ(marksOf(n), std::vector<float>{0.0f}) << c.text;
    }
}

TEST_F(Marks, FileReadOnceAndNotWrittenBack)
{
    std::string path = writeFile("once", "1 2 3\n");
    // `qvSuite` comes first in the separator, which makes the file node child 1.
    SoSeparator *root = readSceneString("#Inventor V2.1 ascii\nSeparator { qvSuite {} "
                                        "qvData1MarksFile { filename \"" + path + "\" } }");
    ASSERT_NE(root, nullptr);
    root->ref();
    qvData1MarksFile *n = (qvData1MarksFile *)root->getChild(1);
    traverse(root);
    EXPECT_EQ(marksOf(n), (std::vector<float>{1, 2, 3}));
    // Neither a new file content nor a new name is read again.
    writeFile("once", "9\n");
    n->filename = writeFile("other", "8\n").c_str();
    traverse(root);
    EXPECT_EQ(marksOf(n), (std::vector<float>{1, 2, 3}));
    std::string scene = writeSceneString(root);
    EXPECT_NE(scene.find("filename"), std::string::npos) << scene;
    // The scene keeps the file name but no `marks` field, since the values read from the file left
    // that field at its default.
    EXPECT_EQ(scene.find("marks"), std::string::npos) << scene;
    root->unref();
}

TEST_F(Marks, InlineMarksKeepTheFileClosed)
{
    // The filename points nowhere, yet the traversal must print nothing and keep the inline marks
    // 4 and 5. The file is not opened when marks are given in the scene.
    SoSeparator *root = readSceneString(
        "#Inventor V2.1 ascii\nSeparator { qvSuite {} "
        "qvData1MarksFile { marks [ 4, 5 ] filename \"/nonexistent/marks.txt\" } }");
    ASSERT_NE(root, nullptr);
    root->ref();
    EXPECT_EQ(traverse(root), "");
    EXPECT_EQ(marksOf((qvData1Marks *)root->getChild(1)), (std::vector<float>{4, 5}));
    root->unref();
}

TEST_F(Marks, MissingFileIsReadOnceItAppears)
{
    qvData1MarksFile *n = make<qvData1MarksFile>();
    // Writing "placeholder" makes the directory exist. The node is then pointed at a sibling name
    // that does not exist yet.
    std::string path = writeFile("placeholder", "") + ".later";
    n->filename = path.c_str();
    const std::string warnings[] = {": WARNING! readFile(): Cant't stat file:" + path,
                                    ": WARNING! doAction() error file read,  filename: " + path};
    // Tried once; later traversals leave the missing file alone.
    std::string err;
    for (int attempt = 0; attempt < 3; ++attempt) {
        err += traverse(n);
        EXPECT_EQ(marksOf(n), std::vector<float>{0.0f});
    }
    // Repeat summaries may be held back until flushed. Flushing lets the count below also rule out
    // any "repeated" line.
    err += flushWarningRepeats();
    for (const std::string &w : warnings) {
        EXPECT_EQ(countOccurrences(err, w + "\n"), 1) << err;
        EXPECT_EQ(countOccurrences(err, "repeated"), 0) << err;
    }
    // The name is unchanged; only the file now exists. The next traversal must read it without
    // printing anything.
    writeFile("placeholder.later", "6 7");
    EXPECT_EQ(traverse(n), "");
    EXPECT_EQ(marksOf(n), (std::vector<float>{6, 7}));
}

TEST_F(Marks, EmptyOrIgnoredNameReadsNothing)
{
    // The default filename is empty. A traversal with it prints nothing, and so does one with a
    // filename that is set but ignored.
    qvData1MarksFile *n = make<qvData1MarksFile>();
    EXPECT_EQ(traverse(n), "");
    n->filename = "/nonexistent/marks.txt";
    n->filename.setIgnored(TRUE);
    EXPECT_EQ(traverse(n), "");
    EXPECT_EQ(marksOf(n), std::vector<float>{0.0f});
}

// Root can open nearly anything: a socket and a directory stand for files
// that exist but cannot be read: reported once, the marks kept as they are.
TEST_F(Marks, UnreadableFileIsReportedOnceAndNotRetried)
{
    // The file "x" only serves to create `dir`. The socket and the directory itself are the two
    // unreadable paths.
    writeFile("x", ""); // makes the directory
    std::string socketPath = dir + "/sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    // Binding creates the socket file at `socketPath`. The test stops here if that fails.
    ASSERT_EQ(bind(fd, (sockaddr *)&address, sizeof(address)), 0);
    struct Case {
        std::string path, report;
    } cases[] = {
        {socketPath, "qvData1MarksFile.cpp: No such device or address\n"
                     "Call: \\([0-9]+\\) \\(file = std::fopen\\(name.getString\\(\\), \"r\"\\)\\) != NULL\n"},
        {dir, "qvData1MarksFile.cpp: Is a directory\nCall: \\([0-9]+\\) !std::ferror\\(file\\)\n"},
    };
    for (const Case &c : cases) {
        // The node is made with `new` and ref'd here rather than through `make`. It is unref'd at
        // the end of each case.
        qvData1MarksFile *n = new qvData1MarksFile;
        n->ref();
        n->filename = c.path.c_str();
        SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
        testing::internal::CaptureStderr();
        // The same action is applied twice. Exactly one "Call: (" in the combined output shows
        // that the failed read is neither retried nor reported again.
        bbox.apply(n);
        bbox.apply(n);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(testing::internal::RE::PartialMatch(err, testing::internal::RE(c.report))) << err;
        EXPECT_EQ(countOccurrences(err, "Call: ("), 1) << err;
        EXPECT_EQ(n->marks.getNum(), 1);
        EXPECT_TRUE(n->marks.isDefault());
        // Another name is tried.
        n->filename = writeFile("ok", "1 2 3").c_str();
        testing::internal::CaptureStderr();
        bbox.apply(n);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(n->marks.getNum(), 3);
        n->unref();
    }
    close(fd);
}

} // namespace
