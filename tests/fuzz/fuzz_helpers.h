// What every fuzz target shares: a check that names the broken property.
#pragma once

#include <cstdio>
#include <cstdlib>

// Unlike assert(), also checked in release builds (the replays under Wine are
// release builds); the message says which property broke, file and line for
// the crash report, and the abort is what the fuzzer and the replay detect.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::fflush(stderr);                                                                 \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)
