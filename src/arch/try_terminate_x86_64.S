// int __qelehm_try_terminate(void (*try_block)(void), int (*match_block)(exception_t *))
//
// The one frame whose personality is __gqel_personality_v0.  It keeps match_block where the
// personality routine reads it and calls try_block as the only call site of its exception table;
// the landing pad answers the catch clause the search phase stored in the current exception's node.
#include "arch/landing_pad.hh"

    .text
    .globl __qelehm_try_terminate
    .type __qelehm_try_terminate, @function
    .p2align 4
__qelehm_try_terminate:
    .cfi_startproc
    .cfi_personality 0x9b, .Lpersonality_ref
    .cfi_lsda 0x1b, .Llsda
    subq $40, %rsp                              // keeps the call 16-byte aligned
    .cfi_def_cfa_offset 48
    movq %rsi, QEL_TRY_MATCH_SLOT(%rsp)
.Lcall_begin:
    call *%rdi
.Lcall_end:
    xorl %eax, %eax
    addq $40, %rsp
    .cfi_remember_state
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
.Llanding_pad:
    call this_exception_context@PLT
    movq 8(%rax), %rax                          // current_exception
    movl -8(%rax), %eax                         // its node's handler_index (node + 40, node = copy - 48)
    addq $40, %rsp
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size __qelehm_try_terminate, . - __qelehm_try_terminate

    .section .gcc_except_table, "a", @progbits
.Llsda:
    .byte 0xff                                  // landing pads relative to the function start
    .byte 0xff                                  // no type table
    .byte 0x01                                  // call sites in ULEB128
    .uleb128 .Lcall_sites_end - .Lcall_sites
.Lcall_sites:
    .uleb128 .Lcall_begin - __qelehm_try_terminate
    .uleb128 .Lcall_end - .Lcall_begin
    .uleb128 .Llanding_pad - __qelehm_try_terminate
    .uleb128 1
.Lcall_sites_end:

    .section .data.rel.ro, "aw", @progbits
    .p2align 3
.Lpersonality_ref:
    .quad __gqel_personality_v0

    .section .note.GNU-stack, "", @progbits
