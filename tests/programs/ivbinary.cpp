// Writes the scene of an .iv file in the scene library's binary form to
// the standard output: how the built-in logo of qvnodal was made.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file.iv > file.bin\n", argv[0]);
        return 2;
    }
    SoDB::init();
    SoInput in;
    if (!in.openFile(argv[1]))
        return 1;
    SoSeparator *root = SoDB::readAll(&in);
    if (root == nullptr)
        return 1;
    root->ref();
    SoOutput out;
    out.setBinary(TRUE);
    out.setFilePointer(stdout);
    SoWriteAction write(&out);
    write.apply(root);
    root->unref();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
