// How a try frame and the personality routine meet: the registers the unwinder loads for a
// landing pad (DWARF numbers 0 and 1 for the exception and a selector) and the slot where the
// try frame keeps its matching function, counted from the canonical frame address the unwinder
// reports for it (the frame's stack pointer at its call of the try block).  Plain macros, so the
// assembly of the try frame can include this too.
#pragma once

#if defined(__aarch64__)
#define QEL_LANDING_PAD_REG0 0      // x0
#define QEL_LANDING_PAD_REG1 1      // x1
#elif defined(__x86_64__)
#define QEL_LANDING_PAD_REG0 0      // rax
#define QEL_LANDING_PAD_REG1 1      // rdx
#else
#error "no landing-pad registers for this processor"
#endif

#define QEL_TRY_MATCH_SLOT 16
