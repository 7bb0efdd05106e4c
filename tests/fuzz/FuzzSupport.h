// Shared parts of the fuzz targets: the sanitizers' settings, and the
// input as a file for readers that take a path.
#ifndef QV_FUZZ_SUPPORT_H
#define QV_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the input to a file of the given name in a directory of this
// process under $TMPDIR (or /tmp), removed at exit; answers its path.
// Targets name their input "input.<kind>": scripts/fuzz keeps that file
// when the process dies without the fuzzer keeping it.
// Ends the process when the file cannot be written: a target that cannot
// hand its input over tests nothing.
std::string fuzzInputFile(const char *name, const uint8_t *data, size_t size);

// Prints the reason and aborts, so that the fuzzer keeps the input: for
// results a reader must never give.
[[noreturn]] void fuzzBroken(const char *what);

#endif
