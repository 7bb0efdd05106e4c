// An installed qvSuite as another project meets it: `cmake --install` into
// a fresh prefix, a small program built against it through the CMake
// package and through pkg-config, run without LD_LIBRARY_PATH, and the
// installed programs finding the installed library.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

namespace {

// Reads a scene that names the kit node, so that the scene reader loads
// the library by its name, then uses the toolkit's classes directly.
const char *const kConsumerSource = R"(#include <qvSuiteAll.h>
#include <Xt/qvRendererViewer.h>
#include <nodes/qvAudio/Scrubber.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>
#include <cstring>

int main()
{
    SoDB::init();
    const char *scene = "#Inventor V2.1 ascii\n"
                        "Separator { qvSuite {} qvTime { speed 2 } qvData1RFloat { data [ 4, 5, 6 ] } }\n";
    SoInput in;
    in.setBuffer((void *)scene, std::strlen(scene));
    SoSeparator *root = SoDB::readAll(&in);
    if (root == nullptr) {
        std::printf("read failed\n");
        return 1;
    }
    root->ref();
    for (int i = 0; i < root->getNumChildren(); ++i)
        std::printf("child %s\n", root->getChild(i)->getTypeId().getName().getString());
    SoNode *clock = root->getChild(1);
    SoNode *series = root->getChild(2);
    if (clock->isOfType(qvTime::getClassTypeId()) && series->isOfType(qvData1RFloat::getClassTypeId()))
        std::printf("speed %g, %d samples\n", ((qvTime *)clock)->speed.getValue(),
                    ((qvData1RFloat *)series)->getNum());
    root->unref();
    return 0;
}
)";

// Four lines: one per child of the root separator, in order, then the clock's speed from `speed 2`
// and a sample count of 3 for `data [ 4, 5, 6 ]`.
const char *const kConsumerOutput = "child qvSuite\nchild qvTime\nchild qvData1RFloat\n"
                                    "speed 2, 3 samples\n";

// The kit node comes first and then a clock, five values 0.1 apart and a qvLine. Both the
// installed renderer and ivread read this scene.
const char *const kScene = "#Inventor V2.1 ascii\n"
                           "Separator { qvSuite {} qvTime { speed 1 }\n"
                           "  qvData1RFloat { data [ 0, 1, 0.5, 0.2, 0.7 ] interval 0.1 }\n"
                           "  qvLine { past 0.2 future 0.2 } }\n";

bool exists(const std::string &path)
{
    // stat follows links, so a link counts as existing only when its target does.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string realPath(const std::string &path)
{
    char resolved[PATH_MAX];
    // The canonical absolute path with links resolved, or empty when it does not resolve.
    // Comparing these lets a path through a symlink match the file it names.
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Where the loader finds qvSuite.so, from what ldd says.
std::string resolvedLibrary(const std::string &lddOutput)
{
    // For a line such as `qvSuite.so => /p/lib/qvSuite.so (0x...)`, the text between the marker
    // and ` (` is `/p/lib/qvSuite.so`, and that is then canonicalized.
    const std::string marker = "qvSuite.so => ";
    size_t at = lddOutput.find(marker);
    if (at == std::string::npos)
        return "";
    at += marker.size();
    // When no ` (` follows, find gives npos, and substr takes everything to the end of the output.
    return realPath(lddOutput.substr(at, lddOutput.find(" (", at) - at));
}

// The temporary stream is closed and flushed at the end of the statement, so the file is complete
// before any later command reads it.
void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Single quotes make a path pass through the shell as one word, even when it contains spaces.
std::string inQuotes(const std::string &s) { return "'" + s + "'"; }

// The build's sanitizer flags, which a program linking the library needs too.
const std::string kSanitizerFlags = QV_SANITIZER_FLAGS;

// Each test gets its own fresh prefix and scratch directory. SetUp installs the build tree there,
// and TearDown deletes both.
class Install : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // `--prefix` overrides the configured install prefix, so the tree lands in this test's
        // temporary directory.
        ProgramResult r = runProgram(std::string(QV_CMAKE_COMMAND) + " --install " +
                                     inQuotes(QV_BINARY_DIR) + " --prefix " + inQuotes(prefix));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        writeFile(dir + "/consumer.cpp", kConsumerSource);
    }
    // gtest runs TearDown even after a failed ASSERT, so the directories are always removed.
    void TearDown() override { runProgram("rm -rf " + inQuotes(prefix) + " " + inQuotes(dir)); }

    // Runs a command line with no library path of the build's.
    static ProgramResult runClean(const std::string &commandLine)
    {
        // With LD_LIBRARY_PATH removed, the child finds libraries only through run paths, the
        // system's default paths, or a path the command line sets itself.
        return runProgram("env -u LD_LIBRARY_PATH " + commandLine);
    }

    // Members initialize in declaration order, so prefix exists before lib is built from it.
    std::string prefix = makeTempDir();
    std::string dir = makeTempDir();
    std::string lib = prefix + "/" + QV_INSTALL_LIBDIR;
};

TEST_F(Install, PutsEverythingUnderThePrefix)
{
    // Headers sit under `include/qvSuite/`, keeping their own subdirectories.
    for (const char *header : {"qvSuiteAll.h", "qvDebug.h", "nodes/qvTime.h", "audio/audio.h",
                               "Xt/qvRendererViewer.h", "nodes/qvAudio/Scrubber.h"})
        EXPECT_TRUE(exists(prefix + "/include/qvSuite/" + header)) << header;
    // Nothing may sit directly in `include/`, where it could clash with another package's headers.
    for (const char *bare : {"include/audio", "include/nodes", "include/qvSuiteAll.h"})
        EXPECT_FALSE(exists(prefix + "/" + bare)) << bare;
    EXPECT_TRUE(exists(lib + "/qvSuite.so"));
    EXPECT_TRUE(exists(lib + "/cmake/qvSuite/qvSuiteConfig.cmake"));
    EXPECT_TRUE(exists(lib + "/cmake/qvSuite/qvSuiteConfigVersion.cmake"));
    EXPECT_TRUE(exists(lib + "/pkgconfig/qvsuite.pc"));
    EXPECT_TRUE(exists(prefix + "/share/qvSuite/nodalIcons.iv"));

    // Every program, each finding the installed library through its run path.
    std::vector<std::string> programs = {"spectconv", "qvScenePlayer", "cqtanalyze", "qvspectrogram"};
    // Every `.cpp` under src/apps names one more program by its stem; `foo.cpp` gives `foo`.
    DIR *apps = opendir(sourcePath("src/apps").c_str());
    ASSERT_NE(apps, nullptr);
    for (dirent *e; (e = readdir(apps)) != nullptr;) {
        std::string name = e->d_name;
        // The `size() > 4` test skips a name that is only `.cpp`, and it keeps compare from
        // reading before the start of the string.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0)
            programs.push_back(name.substr(0, name.size() - 4));
    }
    closedir(apps);
    for (const std::string &program : programs) {
        const std::string path = prefix + "/bin/" + program;
        ASSERT_TRUE(exists(path)) << program;
        if (program == "spectconv")
            continue; // links nothing of the toolkit
        // ldd runs without the build's library path, so the library it reports can only come from
        // the program's run path or the system's paths.
        ProgramResult ldd = runClean("ldd " + inQuotes(path));
        EXPECT_EQ(resolvedLibrary(ldd.out), realPath(lib + "/qvSuite.so")) << program << "\n" << ldd.out;
    }
}

TEST_F(Install, CMakePackageBuildsAConsumerInTwoLines)
{
    // Beyond the two boilerplate lines, find_package and target_link_libraries are all a consumer
    // needs.
    writeFile(dir + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\n"
                                       "project(consumer CXX)\n"
                                       "find_package(qvSuite REQUIRED)\n"
                                       "add_executable(consumer consumer.cpp)\n"
                                       "target_link_libraries(consumer PRIVATE qvSuite::qvSuite)\n");
    const std::string build = dir + "/build";
    // CMAKE_PREFIX_PATH points find_package at the fresh prefix. The compiler is the build's own.
    ProgramResult configure =
        runClean(std::string(QV_CMAKE_COMMAND) + " -S " + inQuotes(dir) + " -B " + inQuotes(build) +
                 " -DCMAKE_PREFIX_PATH=" + inQuotes(prefix) + " -DCMAKE_CXX_COMPILER=" +
                 inQuotes(QV_CXX_COMPILER) + " -DCMAKE_CXX_FLAGS=" + inQuotes(kSanitizerFlags));
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    ProgramResult make = runClean(std::string(QV_CMAKE_COMMAND) + " --build " + inQuotes(build));
    ASSERT_EQ(make.status, 0) << make.out << make.err;
    ProgramResult run = runClean(inQuotes(build + "/consumer"));
    EXPECT_EQ(run.status, 0) << run.err;
    // Output must match exactly, so a child missing or out of order fails.
    EXPECT_EQ(run.out, kConsumerOutput) << run.err;

    // A version this is not is refused, naming the version it is.
    writeFile(dir + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\n"
                                       "project(consumer CXX)\n"
                                       "find_package(qvSuite 2 REQUIRED)\n");
    // A separate build directory, so the first configure's cache is not reused.
    configure = runClean(std::string(QV_CMAKE_COMMAND) + " -S " + inQuotes(dir) + " -B " +
                         inQuotes(dir + "/build2") + " -DCMAKE_PREFIX_PATH=" + inQuotes(prefix));
    EXPECT_NE(configure.status, 0);
    // The message must name the config file found and its version, joined here by string-literal
    // concatenation with QV_VERSION.
    EXPECT_NE(configure.err.find("qvSuiteConfig.cmake, version: " QV_VERSION), std::string::npos)
        << configure.err;
}

TEST_F(Install, PkgConfigBuildsAConsumer)
{
    // The assignment applies only to this one pkg-config command.
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + inQuotes(lib + "/pkgconfig") + " " +
                                  std::string(QV_PKG_CONFIG) + " ";
    ProgramResult flags = runClean(pkgConfig + "--cflags --libs qvsuite");
    ASSERT_EQ(flags.status, 0) << flags.err;
    // The include directory, the library by full path and a run path are what let the consumer
    // later run without LD_LIBRARY_PATH.
    EXPECT_NE(flags.out.find("/include/qvSuite"), std::string::npos) << flags.out;
    EXPECT_NE(flags.out.find("/qvSuite.so"), std::string::npos) << flags.out;
    EXPECT_NE(flags.out.find("-Wl,-rpath,"), std::string::npos) << flags.out;
    const std::string program = dir + "/consumer";
    // The shell expands `$( ... )`, putting pkg-config's flags on the compiler's command line.
    ProgramResult make = runClean(std::string(QV_CXX_COMPILER) + " -std=c++17 " + kSanitizerFlags + " " +
                                  inQuotes(dir + "/consumer.cpp") + " -o " + inQuotes(program) +
                                  " $(" + pkgConfig + "--cflags --libs qvsuite)");
    ASSERT_EQ(make.status, 0) << make.err;
    ProgramResult run = runClean(inQuotes(program));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kConsumerOutput) << run.err;
}

// The installed renderer reads a scene that names the kit node: the scene
// reader's load by name finds the library the program already holds. A
// plain Inventor program finds it on the library path.
TEST_F(Install, InstalledProgramsReadScenesWithTheKitNode)
{
    writeFile(dir + "/scene.iv", kScene);
    const std::string movie = dir + "/scene.mov";
    // Success here means only that a movie file of more than 1000 bytes was written.
    ProgramResult render = runClean("QV_AUDIO_DEVICE=paced:/dev/null " + inQuotes(prefix + "/bin/qvRenderer") +
                                    " -b -l 0.2 -o " + inQuotes(movie) + " " + inQuotes(dir + "/scene.iv"));
    EXPECT_EQ(render.status, 0) << render.err;
    struct stat st;
    ASSERT_EQ(stat(movie.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);

    // ivread is taken from the build tree, not the prefix, so it carries no run path to the
    // installed library.
    const std::string ivread = inQuotes(binaryPath("ivread")) + " " + inQuotes(dir + "/scene.iv");
    // With the installed lib directory on the path, the reader loads the library by the class name
    // and prints the three children that follow the kit node.
    ProgramResult plain = runClean("LD_LIBRARY_PATH=" + inQuotes(lib) + " " + ivread);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("child qvTime\nchild qvData1RFloat\nchild qvLine\n"), std::string::npos)
        << plain.out << plain.err;
    ProgramResult without = runClean(ivread);
    // Without that path, the scene reader cannot load the library, and it reports the class as
    // unknown.
    EXPECT_NE(without.err.find("Unknown class \"qvSuite\""), std::string::npos) << without.err;
}

// The installed library finds the installed icon file of the scene-graph
// viewer beside itself, though the tree was installed elsewhere than the
// build was configured for, and moved.
TEST_F(Install, InstalledLibraryFindsItsIconFile)
{
    // The program prints the icon file name that DisplayGraph settles on after build.
    writeFile(dir + "/icons.cpp", "#include <Xt/GraphViewer/DisplayGraph.h>\n"
                                  "#include <Inventor/SoDB.h>\n"
                                  "#include <Inventor/nodes/SoCube.h>\n"
                                  "#include <cstdio>\n"
                                  "int main()\n"
                                  "{\n"
                                  "    SoDB::init();\n"
                                  "    SoCube *cube = new SoCube;\n"
                                  "    cube->ref();\n"
                                  "    DisplayGraph graph(cube);\n"
                                  "    graph.build(nullptr);\n"
                                  "    std::printf(\"%s\\n\", DisplayGraph::getIconFileName().getString());\n"
                                  "    return 0;\n"
                                  "}\n");
    const std::string moved = dir + "/moved";
    // Moving the prefix puts the library somewhere other than where it was installed, so only a
    // lookup beside the library itself can succeed.
    ASSERT_EQ(runProgram("mv " + inQuotes(prefix) + " " + inQuotes(moved)).status, 0);
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + inQuotes(moved + "/" + QV_INSTALL_LIBDIR + "/pkgconfig") +
                                  " " + std::string(QV_PKG_CONFIG) + " ";
    const std::string program = dir + "/icons";
    ProgramResult make = runClean(std::string(QV_CXX_COMPILER) + " -std=c++17 " + kSanitizerFlags + " " +
                                  inQuotes(dir + "/icons.cpp") + " -o " + inQuotes(program) + " $(" +
                                  pkgConfig + "--cflags --libs qvsuite)");
    // If this stops the test, the moved tree lies inside dir, which TearDown removes anyway.
    ASSERT_EQ(make.status, 0) << make.err;
    // From a directory without an icon file of its own.
    ProgramResult run = runProgram("cd / && env -u LD_LIBRARY_PATH -u IV_GRAPH_DIR " + inQuotes(program));
    // This is resolved before the move back, while the file still exists at the moved path.
    const std::string icons = realPath(moved + "/share/qvSuite/nodalIcons.iv");
    runProgram("mv " + inQuotes(moved) + " " + inQuotes(prefix));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, icons + "\n") << run.err;
    // Empty stderr means the icon file was found without any warning.
    EXPECT_EQ(run.err, "");
}

} // namespace
