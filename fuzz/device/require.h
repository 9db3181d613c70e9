#pragma once

#include <cstdlib>

// What must hold whatever the input: a breach stops the run, so the fuzzer keeps that input.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}
