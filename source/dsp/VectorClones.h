#pragma once

/** Marks a function whose loops the compiler vectorises: on x86-64 (GCC or Clang, ELF) it is built
    twice, for the baseline SSE2 and for AVX2, and the loader picks the one the processor runs.
    AVX2 brings no fused multiply-add (that is a separate extension, left out here), so every
    operation rounds as it does in the baseline and both give the same samples bit for bit; only
    the width of the vectors differs. Put it on the outermost function of a hot loop nest: a
    function marked so is reached through an indirection, so helpers it calls stay unmarked and
    inline into each copy. Define THUDSMITH_NO_VECTOR_CLONES to build the baseline alone. */
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(THUDSMITH_NO_VECTOR_CLONES)
    #define TD_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
    #define TD_VECTOR_CLONES
#endif

/** Marks a large helper that a marked function must get as its own code: inlined always, so each
    copy has it built for its own processor (the compiler would otherwise call one baseline copy). */
#if defined(__GNUC__) || defined(__clang__)
    #define TD_INLINE_INTO_CLONES __attribute__ ((always_inline))
#else
    #define TD_INLINE_INTO_CLONES
#endif
