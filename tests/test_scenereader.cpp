// The scene-file reading function: inputs that crash the scene library's
// reader are refused with their line and reason, files it cannot vouch
// for are read in a child process first, real scenes read as the reader
// reads them, and a failed read leaves the current scene and the reader's
// state alone.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include "TestSupport.h"
#include "TestWindow.h"

#include <misc/qvSceneCheck.h>
#include <misc/qvSceneProbe.h>
#include <misc/qvSceneReader.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSubNode.h>

#include <X11/IntrinsicP.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QV_TEST_ASAN)
// The sanitizer's allocator ends the process itself on a failed allocation.
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

// A node that misbehaves when a probe read's child reads it, as a node of
// a damaged file would in the reader: the probe must take the blow. In
// the test process itself it reads like any node.
class ProbeVictim : public SoNode {
    SO_NODE_HEADER(ProbeVictim);

  public:
    SoSFString fault; // "crash", "spin", "sleep" or "memory"

    static void initClass() { SO_NODE_INIT_CLASS(ProbeVictim, SoNode, "Node"); }
    ProbeVictim()
    {
        SO_NODE_CONSTRUCTOR(ProbeVictim);
        SO_NODE_ADD_FIELD(fault, (""));
    }

  protected:
    virtual ~ProbeVictim() {}
    virtual SbBool readInstance(SoInput *in, unsigned short flags)
    {
        const SbBool ok = SoNode::readInstance(in, flags);
        if (!qvSceneProbe::inProgress())
            return ok;
        const std::string what = fault.getValue().getString();
        if (what == "crash")
            raise(SIGSEGV);
        if (what == "spin")
            for (volatile unsigned long i = 0;; ++i) {
            }
        if (what == "sleep")
            sleep(60);
        if (what == "memory") {
            volatile char *block = new char[(size_t)8 << 30];
            block[0] = 1;
        }
        return ok;
    }
};

SO_NODE_SOURCE(ProbeVictim);

void init()
{
    static bool done = [] {
        qvTestInit();
        ProbeVictim::initClass();
        return true;
    }();
    (void)done;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> globFiles(const std::string &pattern)
{
    std::vector<std::string> files;
    glob_t found;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            files.push_back(found.gl_pathv[i]);
    globfree(&found);
    return files;
}

std::vector<std::string> searchPath()
{
    std::vector<std::string> dirs;
    const SbStringList &list = SoInput::getDirectories();
    for (int i = 0; i < list.getLength(); ++i)
        dirs.push_back(list[i]->getString());
    return dirs;
}

// How the scene library's own reader ends on the bytes, read from memory
// in a child process: 0 read, 3 no scene, else it crashed.
int rawReaderStatus(const std::string &bytes)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::signal(SIGSEGV, SIG_DFL);
        std::signal(SIGBUS, SIG_DFL);
        // This is a copy of the test process: it must end here, whatever
        // the reader throws.
        std::set_new_handler([] { _exit(4); });
        try {
            char *copy = (char *)malloc(bytes.size());
            memcpy(copy, bytes.data(), bytes.size());
            SoInput in;
            in.setBuffer(copy, bytes.size());
            _exit(SoDB::readAll(&in) != nullptr ? 0 : 3);
        } catch (...) {
            _exit(5);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::string header = "#Inventor V2.1 ascii\n\n";

struct Hostile {
    std::string name;  // under tests/data/hostile, or made here
    std::string bytes; // when made here
    qvSceneReader::Outcome outcome;
    std::string message; // what the message holds after "cannot read scene file <path>: "
    bool crashesReader;  // the scene library's reader dies on it
};

std::vector<Hostile> hostileInputs()
{
    std::string nested = header;
    for (int i = 0; i < 1001; ++i)
        nested += "Separator { ";
    nested += std::string(1001, '}') + "\n";
    return {
        {"long_first_line.iv", "", qvSceneReader::REFUSED,
         "line 1: the first line is 320 characters long (the scene reader takes at most 255)", true},
        {"long_number.iv", "", qvSceneReader::REFUSED,
         "line 3: a number of 64 characters (the scene reader takes at most 32)", true},
        {"long_type_name.iv", "", qvSceneReader::REFUSED,
         "line 3: a name of 300 characters (the scene reader takes at most 127)", true},
        {"binary_blanks.iv", "", qvSceneReader::REFUSED,
         "line 2: a malformed binary header: the first name claims 538976288 bytes, and 0 follow", true},
        // The reader takes an uninitialised pointer here: whether that
        // crashes depends on what its stack held before.
        {"use_at_end.iv", "", qvSceneReader::REFUSED, "line 3: \"USE\" without the name of a node", false},
        {"engine_input.iv", "", qvSceneReader::REFUSED,
         "line 3: a field connected from \"speed\", an input of the engine ElapsedTime", false},
        {"packedcolor_input.iv", "", qvSceneReader::REFUSED,
         "line 3: a field connected from \"maximum\", an input of the engine qvData2ToPackedColor", false},
        {"image_size.iv", "", qvSceneReader::REFUSED,
         "line 3: an image of 30000 x 30000 pixels of 4 components, more than the rest of the file holds", false},
        {"nested.iv", nested, qvSceneReader::REFUSED, "line 3: more than 1000 levels of nesting", false},
        {"negative_image.iv", header + "Texture2 { image -1 1 1 0 }\n", qvSceneReader::REFUSED,
         "line 3: an image of -1 x 1 pixels of 1 components", true},
        {"use_then_brace.iv", header + "Separator { Cube { } USE }\n", qvSceneReader::REFUSED,
         "line 3: \"USE\" without the name of a node", false},
        {"nul.iv", header + std::string("Cube { }\0\n", 10), qvSceneReader::REFUSED, "line 3: a NUL byte", false},
        {"empty.iv", "", qvSceneReader::REFUSED, "it is empty", false},
        {"header_only.iv", header + "# nothing else\n", qvSceneReader::NO_NODES, "it holds no nodes", false},
        {"binary_header_only.iv", "#Inventor V2.1 binary  \n", qvSceneReader::NO_NODES, "it holds no nodes", false},
        {"text.iv", "Separator { Cube { } }\n", qvSceneReader::REFUSED,
         "it is not an Inventor scene file: it does not begin with a header such as \"#Inventor V2.1 ascii\"",
         false},
        {"future.iv", "#Inventor V3.0 ascii\n\nCube { }\n", qvSceneReader::REFUSED,
         "line 1: \"#Inventor V3.0 ascii\" is not a header the scene reader knows", false},
        {"broken.iv", header + "Separator { Cube { width x } }\n", qvSceneReader::READ_ERRORS,
         "the scene reader found errors in it", false},
    };
}

// The measured crash inputs and the rest of the file kinds: each refused
// with its message, from a file and from memory alike; the raw reader
// dies on those marked so.
TEST(SceneReader, HostileInputsAreRefusedWithLineAndReason)
{
    init();
    const std::string dir = makeTempDir();
    for (const Hostile &h : hostileInputs()) {
        const bool fixture = h.bytes.empty() && h.name != "empty.iv";
        const std::string path = fixture ? sourcePath("tests/data/hostile/" + h.name) : dir + "/" + h.name;
        if (!fixture)
            spit(path, h.bytes);
        const std::string bytes = slurp(path);
        if (h.crashesReader) {
            const int raw = rawReaderStatus(bytes);
            EXPECT_NE(raw, 0) << h.name << ": the reader reads it";
            EXPECT_NE(raw, 3) << h.name << ": the reader refuses it itself";
        }
        qvSceneReader::Options quiet;
        quiet.printReaderErrors = false;
        const qvSceneReader::Result file = qvSceneReader::readFile(path.c_str(), quiet);
        EXPECT_EQ(file.outcome, h.outcome) << h.name << ": " << file.message;
        EXPECT_EQ(file.root, nullptr) << h.name;
        EXPECT_EQ(file.message.rfind("cannot read scene file " + path + ": " + h.message, 0), 0u)
            << h.name << ": " << file.message;
        const qvSceneReader::Result memory = qvSceneReader::readBuffer(bytes.data(), bytes.size(), "dropped data", quiet);
        EXPECT_EQ(memory.outcome, h.outcome) << h.name << ": " << memory.message;
        EXPECT_EQ(memory.message.rfind("cannot read the scene in dropped data: " + h.message, 0), 0u)
            << h.name << ": " << memory.message;
    }
    // The reader's own messages name the file, not a placeholder.
    const qvSceneReader::Result broken =
        qvSceneReader::readFile((dir + "/broken.iv").c_str(), qvSceneReader::Options());
    EXPECT_NE(broken.readerErrors.find("Occurred at line   3 in " + dir + "/broken.iv"), std::string::npos)
        << broken.readerErrors;
    EXPECT_EQ(broken.readerErrors.find("<stdin>"), std::string::npos);
    runProgram("rm -rf '" + dir + "'");
}

// What the operating system says about a file that cannot be read.
TEST(SceneReader, FilesThatCannotBeOpenedAreNamedWithTheReason)
{
    init();
    const std::string dir = makeTempDir();
    runProgram("mkdir '" + dir + "/folder.iv' && ln -s loop.iv '" + dir + "/loop.iv'");
    runProgram("gzip -c '" + sourcePath("examples/sound.iv") + "' > '" + dir + "/sound.iv.gz'");
    const struct {
        std::string path, message;
    } cases[] = {
        {dir + "/missing.iv", "cannot open scene file " + dir + "/missing.iv: No such file or directory"},
        {dir + "/folder.iv", "cannot open scene file " + dir + "/folder.iv: Is a directory"},
        {dir + "/loop.iv", "cannot open scene file " + dir + "/loop.iv: Too many levels of symbolic links"},
        {dir + "/sound.iv.gz",
         "cannot read scene file " + dir + "/sound.iv.gz: it is compressed with gzip: uncompress it first (gunzip)"},
    };
    for (const auto &c : cases) {
        const qvSceneReader::Result r = qvSceneReader::readFile(c.path.c_str());
        EXPECT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.message, c.message);
    }

    // A file without read permission, as a user other than root meets it.
    const std::string locked = dir + "/locked.iv";
    spit(locked, header + "Cube { }\n");
    chmod(locked.c_str(), 0);
    chmod(dir.c_str(), 0755);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const std::string message = qvSceneReader::readFile(locked.c_str()).message;
        if (write(pipeEnds[1], message.data(), message.size()) < 0)
            _exit(3);
        _exit(0);
    }
    close(pipeEnds[1]);
    char text[512] = {};
    ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::string(text, got > 0 ? got : 0), "cannot open scene file " + locked + ": Permission denied");
    runProgram("rm -rf '" + dir + "'");
}

// Every scene of the tree reads, and reads the same as the reader reads
// the file itself.
TEST(SceneReader, ExampleAndTestScenesReadAsTheReaderReadsThem)
{
    init();
    std::vector<std::string> scenes = globFiles(sourcePath("examples/*.iv"));
    const std::vector<std::string> data = globFiles(sourcePath("tests/data/*.iv"));
    scenes.insert(scenes.end(), data.begin(), data.end());
    ASSERT_GE(scenes.size(), 8u);
    for (const std::string &path : scenes) {
        const qvSceneReader::Result r = qvSceneReader::readFile(path.c_str());
        ASSERT_TRUE(r.ok()) << path << ": " << r.message;
        r.root->ref();
        SoSeparator *direct = readSceneFile(path);
        ASSERT_NE(direct, nullptr) << path;
        direct->ref();
        EXPECT_EQ(writeSceneString(r.root), writeSceneString(direct)) << path;
        direct->unref();
        r.root->unref();
    }
}

// A binary scene reads from a file and from memory (where the reader
// itself would read past the end of a damaged one), always through a
// probe read.
TEST(SceneReader, BinaryScenesReadAfterAProbe)
{
    init();
    const std::string dir = makeTempDir();
    const std::string text = header + "Separator { Material { diffuseColor 1 0 0 } Cube { width 2 } }\n";
    SoSeparator *scene = readSceneString(text);
    ASSERT_NE(scene, nullptr);
    scene->ref();
    SoOutput out;
    out.setBinary(TRUE);
    ASSERT_TRUE(out.openFile((dir + "/binary.iv").c_str()));
    SoWriteAction(&out).apply(scene);
    out.closeFile();
    const std::string bytes = slurp(dir + "/binary.iv");

    const qvSceneReader::Result file = qvSceneReader::readFile((dir + "/binary.iv").c_str());
    const qvSceneReader::Result memory = qvSceneReader::readBuffer(bytes.data(), bytes.size(), "dropped data");
    for (const qvSceneReader::Result *r : {&file, &memory}) {
        ASSERT_TRUE(r->ok()) << r->message;
        EXPECT_TRUE(r->probed);
        r->root->ref();
        EXPECT_EQ(writeSceneString(r->root), writeSceneString(scene));
        r->root->unref();
    }
    scene->unref();
    runProgram("rm -rf '" + dir + "'");
}

// Faults the check cannot see: the probe read takes them, and reports the
// file as damaged.
TEST(SceneReader, TheProbeReadCatchesWhatTheCheckCannotSee)
{
    init();
    qvSceneReader::Options always;
    always.probe = qvSceneReader::PROBE_ALWAYS;
    always.probeSeconds = 1.0;
    const struct {
        std::string fault, message;
    } cases[] = {
        {"crash", "is damaged: the scene reader fails on it (signal 11"},
        {"spin", "is damaged: the scene reader did not finish within"},
        {"sleep", "is damaged: the scene reader did not finish within 2 s"},
        {"memory", sanitized ? "is damaged: the scene reader fails on it"
                             : "is damaged: the scene reader needs more than the 512 MB of memory it may use"},
    };
    for (const auto &c : cases) {
        const std::string scene = header + "Separator { Cube { } ProbeVictim { fault \"" + c.fault + "\" } }\n";
        const qvSceneReader::Result r = qvSceneReader::readBuffer(scene.data(), scene.size(), "victim", always);
        EXPECT_EQ(r.outcome, qvSceneReader::DAMAGED) << c.fault << ": " << r.message;
        EXPECT_TRUE(r.probed);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.fault << ": " << r.message;
    }
    // Binary files are always probed.
    SoSeparator *victim = readSceneString(header + "Separator { Cube { } ProbeVictim { fault \"crash\" } }\n");
    ASSERT_NE(victim, nullptr);
    victim->ref();
    SoOutput out;
    out.setBinary(TRUE);
    out.setBuffer(malloc(1024), 1024, realloc);
    SoWriteAction(&out).apply(victim);
    void *written = nullptr;
    size_t size = 0;
    out.getBuffer(written, size);
    const qvSceneReader::Result binary = qvSceneReader::readBuffer(written, size, "binary victim");
    EXPECT_EQ(binary.outcome, qvSceneReader::DAMAGED) << binary.message;
    EXPECT_EQ(binary.message, "cannot read the scene in binary victim: it is damaged: the scene reader fails on "
                              "it (signal 11, Segmentation fault)");
    free(written);
    victim->unref();
    // Without a probe the scene reads here, as the victim behaves.
    const std::string plain = header + "Separator { Cube { } ProbeVictim { fault \"crash\" } }\n";
    EXPECT_TRUE(qvSceneReader::readBuffer(plain.data(), plain.size(), "victim").ok());
}

// The viewer's case: a scene is read and shown, then damaged files are
// opened; the first scene, the search path and the reader's error handler
// stay as they were, and the scene still renders the same.
TEST(SceneReader, AFailedReadLeavesTheCurrentSceneAlone)
{
    init();
    const std::string dir = makeTempDir();
    const std::string first = dir + "/first.iv";
    spit(first, header + "Separator { OrthographicCamera { position 0 0 5 height 4 }"
                         " LightModel { model BASE_COLOR } BaseColor { rgb 1 1 0 } Cube { } }\n");
    const qvSceneReader::Result kept = qvSceneReader::readFile(first.c_str());
    ASSERT_TRUE(kept.ok()) << kept.message;
    kept.root->ref();
    const std::string written = writeSceneString(kept.root);
    TestWindow window(100, 100);
    ASSERT_TRUE(window.isOpen());
    window.render(kept.root);
    const std::vector<uint8_t> before = window.getPixels();
    EXPECT_GT(window.countNotBackground(), 1000);

    const std::vector<std::string> path = searchPath();
    SoErrorCB *handler = SoReadError::getHandlerCallback();
    qvSceneReader::Options always;
    always.probe = qvSceneReader::PROBE_ALWAYS;
    always.printReaderErrors = false;
    spit(dir + "/victim.iv", header + "Separator { Cube { } ProbeVictim { fault \"crash\" } }\n");
    spit(dir + "/broken.iv", header + "Separator { Cube { } Cube { width x } }\n");
    for (const std::string &damaged : {sourcePath("tests/data/hostile/long_number.iv"),
                                       sourcePath("tests/data/hostile/use_at_end.iv"), dir + "/victim.iv",
                                       dir + "/broken.iv"}) {
        const qvSceneReader::Result r = qvSceneReader::readFile(damaged.c_str(), always);
        EXPECT_FALSE(r.ok()) << damaged;
        EXPECT_EQ(searchPath(), path) << damaged;
        EXPECT_EQ(SoReadError::getHandlerCallback(), handler) << damaged;
    }
    EXPECT_EQ(writeSceneString(kept.root), written);
    window.render(kept.root);
    EXPECT_EQ(window.getPixels(), before);
    kept.root->unref();
    runProgram("rm -rf '" + dir + "'");
}

// After a read the scene's directory is searched last; while it reads,
// first, so that its included files are found beside it.
TEST(SceneReader, IncludedFilesAreFoundBesideTheScene)
{
    init();
    const std::string dir = makeTempDir();
    runProgram("mkdir '" + dir + "/scenes'");
    spit(dir + "/scenes/part.iv", header + "Cube { width 3 }\n");
    spit(dir + "/scenes/whole.iv", header + "Separator { File { name \"part.iv\" } }\n");
    const std::vector<std::string> path = searchPath();
    const qvSceneReader::Result r = qvSceneReader::readFile((dir + "/scenes/whole.iv").c_str());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(r.probed) << "File nodes are read in a probe first";
    r.root->ref();
    ASSERT_TRUE(r.root->getChild(0)->isOfType(SoFile::getClassTypeId()));
    SoGroup *included = ((SoFile *)r.root->getChild(0))->copyChildren();
    included->ref();
    ASSERT_EQ(included->getNumChildren(), 1) << "the included cube is missing";
    ASSERT_TRUE(included->getChild(0)->isOfType(SoCube::getClassTypeId()));
    EXPECT_EQ(((SoCube *)included->getChild(0))->width.getValue(), 3.0f);
    included->unref();
    r.root->unref();
    std::vector<std::string> expected = path;
    expected.push_back(dir + "/scenes");
    EXPECT_EQ(searchPath(), expected);
    SoInput::removeDirectory((dir + "/scenes").c_str());

    // The reader reads an included file itself, and copies each word it
    // takes for an integer there into 40 bytes: that file is checked too.
    spit(dir + "/scenes/faces.iv", header + "IndexedFaceSet { coordIndex [ " + std::string(64, '1') + " ] }\n");
    spit(dir + "/scenes/outer.iv", header + "Separator {\n File { name \"faces.iv\" } }\n");
    const qvSceneReader::Result refused = qvSceneReader::readFile((dir + "/scenes/outer.iv").c_str());
    EXPECT_EQ(refused.outcome, qvSceneReader::REFUSED);
    EXPECT_EQ(refused.message, "cannot read scene file " + dir + "/scenes/outer.iv: line 4: the included file "
                               "\"faces.iv\": line 3: a word of 64 characters (in a file a File node names, the "
                               "scene reader takes at most 39)");
    EXPECT_EQ(searchPath(), path);
    runProgram("rm -rf '" + dir + "'");
}

// The probe's child shares the program's X connection: nodes that open
// windows leave it alone there, and the program's own read opens them.
TEST(SceneReader, TheProbeReadLeavesTheDisplayAlone)
{
    init();
    static Widget top = motif::topLevel("test_scenereader");
    ASSERT_NE(top, nullptr);
    auto panels = [] {
        int n = 0;
        for (Cardinal i = 0; i < top->core.num_popups; ++i)
            n += std::string(XtName(top->core.popup_list[i])) == "qvTimeCtrlUI";
        return n;
    };
    const int before = panels();
    qvSceneReader::Options always;
    always.probe = qvSceneReader::PROBE_ALWAYS;
    const std::string scene =
        header + "Separator { qvTime { } qvTimeCtrlUI { } qvAudio { } ProbeVictim { fault \"crash\" } }\n";
    const qvSceneReader::Result damaged = qvSceneReader::readBuffer(scene.data(), scene.size(), "panel", always);
    EXPECT_EQ(damaged.outcome, qvSceneReader::DAMAGED);
    const qvSceneReader::Result r =
        qvSceneReader::readFile(sourcePath("examples/timectrl.iv").c_str(), always);
    ASSERT_TRUE(r.ok()) << r.message;
    r.root->ref();
    XSync(SoXt::getDisplay(), False);
    EXPECT_EQ(panels(), before + 1);
    r.root->unref();
    XSync(SoXt::getDisplay(), False);
    EXPECT_EQ(panels(), before);
}

} // namespace
