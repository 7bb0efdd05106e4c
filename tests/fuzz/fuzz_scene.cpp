// Toolkit scenes through the scene-reading function of the programs, then
// traversed and written back.
#include "FuzzSupport.h"
#include "FuzzToolkit.h"

#include <misc/qvSceneCheck.h>
#include <misc/qvSceneReader.h>

#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdlib>

namespace {

void probeNothing(void *, SoAction *) {}

// Reads what the check vouches for in this process, as the programs do. A
// file the programs would first read in a child process is left to the
// probe's own tests: here it would only hide a crash from the fuzzer.
SoSeparator *readScene(const uint8_t *data, size_t size)
{
    qvSceneCheck::Verdict verdict = qvSceneCheck::check((const char *)data, size);
    if (verdict.refused || !verdict.probeReason.empty())
        return nullptr;
    qvSceneReader::Options options;
    options.printReaderErrors = false;
    options.probe = qvSceneReader::PROBE_NEVER;
    qvSceneReader::Result result = qvSceneReader::readBuffer(data, size, "fuzz input", options);
    return result.ok() ? result.root : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzInitToolkit();
    fuzzResetSceneState();
    // Kept where scripts/fuzz finds it should the reader overwrite the
    // stack and take the fuzzer's own report down with it.
    fuzzInputFile("input.iv", data, size);
    SoSeparator *root = readScene(data, size);
    if (root == nullptr)
        return 0;
    root->ref();
    fuzzTraverse(root, probeNothing, nullptr);
    SoOutput out;
    out.setBuffer(malloc(1024), 1024, realloc);
    SoWriteAction write(&out);
    write.apply(root);
    void *buffer = nullptr;
    size_t bytes = 0;
    out.getBuffer(buffer, bytes);
    free(buffer);
    root->unref();
    return 0;
}
