// int __qelehm_try_terminate(void (*try_block)(void), int (*match_block)(exception_t *))
//
// The one frame whose personality is __gqel_personality_v0.  It keeps match_block where the
// personality routine reads it and calls try_block as the only call site of its exception table;
// the landing pad answers the catch clause the search phase stored in the current exception's node.
#include "arch/landing_pad.hh"

    .text
    .globl __qelehm_try_terminate
    .type __qelehm_try_terminate, %function
    .p2align 2
__qelehm_try_terminate:
    .cfi_startproc
    .cfi_personality 0x9b, .Lpersonality_ref
    .cfi_lsda 0x1b, .Llsda
    stp x29, x30, [sp, -32]!
    .cfi_def_cfa_offset 32
    .cfi_offset 29, -32
    .cfi_offset 30, -24
    mov x29, sp
    str x1, [sp, QEL_TRY_MATCH_SLOT]
.Lcall_begin:
    blr x0
.Lcall_end:
    mov w0, 0
.Lreturn:
    ldp x29, x30, [sp], 32
    .cfi_remember_state
    .cfi_restore 29
    .cfi_restore 30
    .cfi_def_cfa_offset 0
    ret
    .cfi_restore_state
.Llanding_pad:
    bl this_exception_context
    ldr x0, [x0, 8]                             // current_exception
    ldur w0, [x0, -8]                           // its node's handler_index (node + 40, node = copy - 48)
    b .Lreturn
    .cfi_endproc
    .size __qelehm_try_terminate, . - __qelehm_try_terminate

    .section .gcc_except_table, "a", %progbits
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

    .section .data.rel.ro, "aw", %progbits
    .p2align 3
.Lpersonality_ref:
    .xword __gqel_personality_v0

    .section .note.GNU-stack, "", %progbits
