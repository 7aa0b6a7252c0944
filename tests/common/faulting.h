// Code that faults on purpose inside a guard: not instrumented, since a sanitizer would record (or
// report) the access before the processor faults; kept out of line and unoptimised, so the faulting access
// stays where the test expects it and a result nobody uses is still computed.
#pragma once

#if defined(__clang__)
#define FAULTING __attribute__((noinline, optnone, no_sanitize("address", "undefined", "thread")))
#else
#define FAULTING __attribute__((noipa, no_sanitize("address", "undefined", "thread")))
#endif
