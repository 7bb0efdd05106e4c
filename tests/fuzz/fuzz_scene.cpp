// Toolkit scenes through the scene-reading function of the programs, then
// traversed and written back.
#include "FuzzSupport.h"
#include "FuzzToolkit.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdlib>

namespace {

void probeNothing(void *, SoAction *) {}

// PLACEHOLDER until the programs' guarded scene-reading function lands:
// reads with the scene library's own reader, which is known to crash on
// some inputs. Replace with the guarded function.
SoSeparator *readScene(const uint8_t *data, size_t size)
{
    SoInput in;
    in.setBuffer((void *)data, size);
    return SoDB::readAll(&in);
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
