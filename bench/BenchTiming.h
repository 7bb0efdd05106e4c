// Clocks of the benchmarks: the time now, and how long a peer program runs.
#ifndef QV_BENCH_TIMING_H
#define QV_BENCH_TIMING_H

#include "TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Seconds on the steady clock.
inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds the shell command takes; a failing command ends the benchmark.
inline double timed(const std::string &command)
{
    double t0 = now();
    ProgramResult r = runProgram(command);
    double t = now() - t0;
    if (r.status != 0) {
        std::fprintf(stderr, "failed: %s\n%s", command.c_str(), r.err.c_str());
        std::exit(1);
    }
    return t;
}

#endif
