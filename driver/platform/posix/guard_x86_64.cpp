// The guard's entry and its way back after a fault, on x86-64 without a sanitizer (guard_frame.h). The
// frame is the guard's own stack area: the six registers a routine keeps, the caller's fault record, the
// outer frame.
#include "platform/posix/guard_frame.h"

#if defined(PL_GUARD_ASM)

#include <stddef.h>

static_assert(offsetof(PlGuardFrame, out) == 48 && offsetof(PlGuardFrame, outer) == 56);
static_assert(offsetof(PlGuardThread, innermost) == 0 && offsetof(PlGuardThread, ready) == 8);

#if defined(__CET__)
#define PL_BRANCH_TARGET "endbr64\n"
#else
#define PL_BRANCH_TARGET ""
#endif

// int plGuard(routine rdi, context rsi, fault rdx). 72 bytes keep the call's stack aligned: the frame's
// 64 and 8 unused.
asm(R"(
    .text
    .globl plGuard
    .type plGuard, @function
    .p2align 4
plGuard:
    .cfi_startproc
)" PL_BRANCH_TARGET R"(
    subq $72, %rsp
    .cfi_def_cfa_offset 80
    movq %rbx, 0(%rsp)
    movq %rbp, 8(%rsp)
    movq %r12, 16(%rsp)
    movq %r13, 24(%rsp)
    movq %r14, 32(%rsp)
    movq %r15, 40(%rsp)
    .cfi_offset %rbx, -80
    .cfi_offset %rbp, -72
    .cfi_offset %r12, -64
    .cfi_offset %r13, -56
    .cfi_offset %r14, -48
    .cfi_offset %r15, -40
    movq %rdx, 48(%rsp)
    movq plGuardThread@gottpoff(%rip), %rax
    cmpb $0, %fs:8(%rax)
    je 2f
1:
    movq %fs:(%rax), %rcx
    movq %rcx, 56(%rsp)
    movq %rsp, %fs:(%rax)
    movq %rdi, %rax
    movq %rsi, %rdi
    call *%rax
    movq 56(%rsp), %rcx
    movq plGuardThread@gottpoff(%rip), %rax
    movq %rcx, %fs:(%rax)
    movl $1, %eax
    addq $72, %rsp
    .cfi_remember_state
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
2:
    movq %rdi, %rbx
    movq %rsi, %r12
    call plGuardPrepareThread
    movq %rbx, %rdi
    movq %r12, %rsi
    movq 0(%rsp), %rbx
    movq 16(%rsp), %r12
    movq plGuardThread@gottpoff(%rip), %rax
    jmp 1b
    .cfi_endproc
    .size plGuard, .-plGuard

    .globl plGuardResume
    .hidden plGuardResume
    .type plGuardResume, @function
    .p2align 4
plGuardResume:
    .cfi_startproc
)" PL_BRANCH_TARGET R"(
    movq %rdi, %rsp
    .cfi_def_cfa %rsp, 80
    movq 0(%rsp), %rbx
    movq 8(%rsp), %rbp
    movq 16(%rsp), %r12
    movq 24(%rsp), %r13
    movq 32(%rsp), %r14
    movq 40(%rsp), %r15
    xorl %eax, %eax
    addq $72, %rsp
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size plGuardResume, .-plGuardResume
)");

#endif
