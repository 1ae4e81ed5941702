// Attributes shared by every unit: what is exported, what a program may replace, and what lies in
// the code section that a preemptive threading runtime must not interrupt.
#pragma once

// The headers are C++20: an older standard stops here, before the headers' own errors.
#if defined(__cplusplus) && __cplusplus < 202002L
#error "libqel needs C++20: compile with -std=gnu++20 (the CMake targets qel::qel and qel::program ask for it)"
#include <libqel-stops-here-for-cxx20>
#endif
// The library's termination exceptions unwind through the program's frames and run the
// destructors there only where the compiler made cleanups for them: without exceptions those
// destructors would be skipped without a word.
#if defined(__cplusplus) && !defined(__cpp_exceptions)
#error "libqel needs exceptions: compile without -fno-exceptions (the library's exceptions unwind through the program and run its destructors)"
#include <libqel-stops-here-for-exceptions>
#endif

// Part of the library's interface: in the dynamic symbol table.  Everything else is hidden.
#define QEL_API __attribute__((visibility("default")))
// Exported, and bound to the library's own definition: no other module can replace it.  A
// program may not take a copy relocation of such an object, so programs see a weak reference,
// which the compiler reaches through the global offset table.
#ifdef qel_EXPORTS
#define QEL_API_PROTECTED __attribute__((visibility("protected")))
#else
#define QEL_API_PROTECTED __attribute__((weak))
#endif
// Exported and replaceable: a definition in the program (or any module before the library in the
// lookup order) takes the place of this one for every caller, the library's own calls included.
#define QEL_WEAK __attribute__((weak, visibility("default")))
// Code that a preemptive runtime must let run on; its bounds are exported as __libqel_nopreempt.
#define QEL_NOPREEMPT __attribute__((section("qeltext_nopreempt"), noinline))

#define QEL_LIKELY(x) __builtin_expect(!!(x), 1)
#define QEL_UNLIKELY(x) __builtin_expect(!!(x), 0)
