// The processor's vector intrinsics, for the kernels of -e that the instruction-set setting
// chooses among; nothing where the processor is not x86-64.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
// g++ 12 takes the undefined vectors of its own AVX-512 shifts for uninitialized values.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
