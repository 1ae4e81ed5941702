// Termination exceptions through the platform unwinder's two-phase raise, their personality
// routine, cancellation, and the stack of resumption handlers.
#include "exception.hh"
#include <bit>
#include <stdio.h>
#include <unistd.h>
#include "assert.hh"
#include "interpose.hh"
#include "arch/landing_pad.hh"
#include "lsda.hh"

namespace {

// What the unwinder carries for one termination exception; the program's copy follows it in the
// same block.  The layout is fixed: code that finds the node from the copy counts on it.
struct node {
    _Unwind_Exception unwind_exception;
    node * next;                 // next older exception in the context's chain
    int handler_index;           // catch clause chosen in the search phase
    // The runtime's own bookkeeping in the four spare bytes.  A rethrown exception is in flight
    // until a try frame lands with it, and is held by every catch clause that took it: a clause's
    // cleanup deletes it only when neither holds.
    uint16_t in_flight;
    uint16_t holders;
};
static_assert(sizeof(_Unwind_Exception) == 32);
static_assert(offsetof(node, unwind_exception.exception_class) == 0);
static_assert(offsetof(node, unwind_exception.exception_cleanup) == 8);
static_assert(offsetof(node, unwind_exception.private_1) == 16);
static_assert(offsetof(node, unwind_exception.private_2) == 24);
static_assert(offsetof(node, next) == 32);
static_assert(offsetof(node, handler_index) == 40);
static_assert(sizeof(node) == 48);

node * node_of(exception_t * except) { return (node *)((char *)except - sizeof(node)); }
exception_t * copy_of(node * n) { return (exception_t *)(n + 1); }

// Frees a node's block on every way out of the scope, unless n is cleared first: copying and
// destroying the program's object may raise.
struct block_scope {
    node * n;
    ~block_scope() { free(n); }
};

// The default context, one per thread.  Initial-exec: the library is loaded with the program, so
// reaching it allocates nothing and never calls into the dynamic loader.
__thread exception_context_t thread_context __attribute__((tls_model("initial-exec")));

// The 8 bytes of the exception class, in memory order, as one integer.
constexpr _Unwind_Exception_Class class_of(const char (&bytes)[9]) {
    _Unwind_Exception_Class c = 0;
    for (int i = 0; i < 8; i += 1) {
        int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
        c |= _Unwind_Exception_Class((unsigned char)bytes[i]) << shift;
    }
    return c;
}

// The short fatal tags are one write each, before the library's abort adds its report.
template <size_t N>
[[noreturn]] void fail(const char (&tag)[N]) {
    static_assert(N == 8);
    (void)!write(2, tag, N - 1);
    abort();
}

// Report lines on standard output go out before the abort, whatever buffers stdout.
template <typename... A>
[[noreturn]] void unwind_error(const char (&tag)[8], const char * fmt, A... args) {
    printf(fmt, args...);
    fflush(stdout);
    fail(tag);
}

// Only another runtime deletes a foreign exception, and none may delete ours.
void __qelehm_exception_cleanup(_Unwind_Reason_Code, _Unwind_Exception *) { fail("abort1\n"); }

[[gnu::noinline]] node * allocate(exception_t * except) {
    exception_context_t * context = this_exception_context();
    size_t size = except->virtual_table->size;
    // A size so large that the sum wraps is as unallocatable as one malloc refuses.
    node * n = size <= SIZE_MAX - sizeof(node) ? (node *)malloc(sizeof(node) + size) : nullptr;
    if (n == nullptr) fail("abort2\n");
    n->unwind_exception.exception_class = __qelehm_exception_class;
    n->unwind_exception.exception_cleanup = __qelehm_exception_cleanup;
    n->handler_index = 0;
    n->in_flight = 0;
    n->holders = 0;
    block_scope unlinked{n};    // a copy that raises leaves no block behind
    except->virtual_table->copy(copy_of(n), except);
    unlinked.n = nullptr;
    n->next = context->current_exception ? node_of(context->current_exception) : nullptr;
    context->current_exception = copy_of(n);
    return n;
}

void __qelehm_delete_exception(exception_t * except) {
    exception_context_t * context = this_exception_context();
    node * n = node_of(except);
    if (context->current_exception == except) {
        context->current_exception = n->next ? copy_of(n->next) : nullptr;
    } else {
        qel_assertf(context->current_exception != nullptr, "exception %p is not in the chain", (void *)except);
        node * p = node_of(context->current_exception);
        while (p->next != n) {
            qel_assertf(p->next != nullptr, "exception %p is not in the chain", (void *)except);
            p = p->next;
        }
        p->next = n->next;
    }
    block_scope block{n};       // freed also when the object's destructor raises
    except->virtual_table->free(except);
}

// A holder lets go of the exception: a catch clause at its end, or begin-unwind's default path.
// It dies with the last holder, unless a rethrow of it is on its way to another.
void release(exception_t * except) {
    node * n = node_of(except);
    if (n->holders > 0) n->holders -= 1;
    if (n->holders == 0 && !n->in_flight) __qelehm_delete_exception(except);
}

// The end of begin-unwind's default path: the exception dies with it.
void __qelehm_cleanup_default(exception_t ** except) {
    if (*except != nullptr) release(*except);
    *except = nullptr;
}
struct default_scope {
    exception_t * except;
    ~default_scope() noexcept(false) { __qelehm_cleanup_default(&except); }
};

// Every frame goes on; at the end of the stack nothing caught it.
_Unwind_Reason_Code _Stop_Fn(int, _Unwind_Action actions, _Unwind_Exception_Class, _Unwind_Exception * unwind_exception,
                            _Unwind_Context *, void *) {
    if (actions & _UA_END_OF_STACK) {
        exception_t * except = copy_of((node *)unwind_exception);
        __cabi_abort("Propagation failed to find a matching handler.\n"
                     "Possible cause is a missing try block with appropriate catch clause for the specified or derived "
                     "exception type.\n"
                     "Last exception name or message: %s.\n",
                     except->virtual_table->msg(except));
    }
    return _URC_NO_REASON;
}

void __qelehm_rethrow_adapter(exception_t *) { fail("abort6\n"); }

// Restores the resumption-handler list on every way out of a resumption raise.
struct resume_scope {
    exception_context_t * context;
    __qelehm_try_resume_node * saved;
    void reset_top_resume() { context->top_resume = saved; }
    ~resume_scope() { reset_top_resume(); }
};

// No handler on the stack: the default handler gets the exception, which dies with this scope,
// also when the handler unwinds through.  Out of line, so that the raising frame has no cleanup
// for the unwinder to visit.
[[gnu::noinline]] void unhandled(exception_context_t * context, void (*defaultHandler)(exception_t *)) {
    // Held like a clause's: a try block in the handler may catch a rethrow of it, and that
    // clause's end must leave it to this scope.
    node_of(context->current_exception)->holders += 1;
    default_scope scope{context->current_exception};
    defaultHandler(scope.except);
}

[[noreturn, gnu::noinline, gnu::cold]] void missing_exception() {
    puts("UNWIND ERROR missing exception in begin unwind");
    fflush(stdout);
    fail("abort4\n");
}

// Shared by the raise, the rethrow and the exported entry point; inlined, and with little kept
// across the raise, so that the raising frame is cheap for the unwinder to step through.
[[gnu::always_inline]] inline void begin_unwind(void (*defaultHandler)(exception_t *)) {
    exception_t * current = this_exception_context()->current_exception;
    if (current == nullptr) missing_exception();
    node * n = node_of(current);
    n->in_flight = 1;
    _Unwind_Reason_Code code = _Unwind_RaiseException(&n->unwind_exception);
    if (code == _URC_FATAL_PHASE1_ERROR || code == _URC_FATAL_PHASE2_ERROR)
        unwind_error("abort5\n", "UNWIND ERROR %d after raise exception\n", (int)code);
    n->in_flight = 0;
    unhandled(this_exception_context(), defaultHandler);
}

} // namespace

extern "C" {

const _Unwind_Exception_Class __qelehm_exception_class = class_of("QEL\0KRVO");

exception_context_t * this_exception_context(void) { return &thread_context; }

_Unwind_Reason_Code __qelehm_cancellation_unwind(_Unwind_Exception * n) {
    return _Unwind_ForcedUnwind(n, _Stop_Fn, nullptr);
}

void __qelehm_allocate_exception(exception_t * except) { allocate(except); }

void __qelehm_begin_unwind(void (*defaultHandler)(exception_t *)) { begin_unwind(defaultHandler); }

void __qelehm_throw_terminate(exception_t * val, void (*defaultHandler)(exception_t *)) {
    allocate(val);
    begin_unwind(defaultHandler);
}

void __qelehm_rethrow_terminate(void) {
    begin_unwind(__qelehm_rethrow_adapter);
    fail("abort7\n");
}

void __qelehm_cancel_stack(exception_t * exception) {
    node * n = allocate(exception);
    _Unwind_Reason_Code code = __qelehm_cancellation_unwind(&n->unwind_exception);
    unwind_error("abort3\n", "UNWIND ERROR %d after force unwind\n", (int)code);
}

exception_t * __qelehm_get_current_termination(void) { return this_exception_context()->current_exception; }

void __qelehm_cleanup_terminate(void * except) {
    exception_t * e = *(exception_t **)except;
    // A clause left by a rethrow of its own exception hands it on instead.
    if (e != nullptr) release(e);
}

_Unwind_Reason_Code __gqel_personality_v0(int, _Unwind_Action actions, _Unwind_Exception_Class exception_class,
                                          _Unwind_Exception * unwind_exception, _Unwind_Context * unwind_context) {
    using namespace qel::lsda;
    // Another language's exception is none of ours to match or mark: it passes through.
    if (exception_class != __qelehm_exception_class) return _URC_CONTINUE_UNWIND;

    const uint8_t * p = (const uint8_t *)_Unwind_GetLanguageSpecificData(unwind_context);
    if (p == nullptr) {
        printf(" no LSD");
        return _URC_CONTINUE_UNWIND;
    }
    lsda_header_info info;
    p = parse_lsda_header(unwind_context, p, &info);
    _Unwind_Ptr ip = _Unwind_GetIP(unwind_context);

    while (p < info.action_table) {
        _Unwind_Ptr start, length, landing_pad;
        _uleb128_t action;
        p = read_encoded_value(nullptr, info.call_site_encoding, p, &start);
        p = read_encoded_value(nullptr, info.call_site_encoding, p, &length);
        p = read_encoded_value(nullptr, info.call_site_encoding, p, &landing_pad);
        p = read_uleb128(p, &action);

        // The return address may equal the end of the range: the call is its last instruction.
        if (ip > info.Start + start + length) continue;
        if (ip < info.Start + start) {
            printf(" gone too far");
            return _URC_CONTINUE_UNWIND;
        }
        if (landing_pad == 0) continue;

        node * n = (node *)unwind_exception;
        if (actions & _UA_SEARCH_PHASE) {
            if (action == 0) continue;
            // The try frame keeps its matching function 16 bytes above its stack pointer at the
            // call of the try block, which is the address the unwinder reports here.
            int (*match)(exception_t *) = *(int (**)(exception_t *))(_Unwind_GetCFA(unwind_context) + QEL_TRY_MATCH_SLOT);
            n->handler_index = match(this_exception_context()->current_exception);
            return n->handler_index != 0 ? _URC_HANDLER_FOUND : _URC_CONTINUE_UNWIND;
        }
        if (action == 0 || (actions & _UA_HANDLER_FRAME)) {
            if (actions & _UA_HANDLER_FRAME) {
                n->in_flight = 0;
                n->holders += 1;
            }
            _Unwind_SetGR(unwind_context, QEL_LANDING_PAD_REG0, (_Unwind_Ptr)unwind_exception);
            _Unwind_SetGR(unwind_context, QEL_LANDING_PAD_REG1, 0);
            _Unwind_SetIP(unwind_context, info.LPStart + landing_pad);
            return _URC_INSTALL_CONTEXT;
        }
        return _URC_CONTINUE_UNWIND;
    }
    return _URC_CONTINUE_UNWIND;
}

void __qelehm_throw_resume(exception_t * except, void (*defaultHandler)(exception_t *)) {
    exception_context_t * context = this_exception_context();
    {
        resume_scope scope{context, context->top_resume};
        for (__qelehm_try_resume_node * current = scope.saved; current != nullptr; current = current->next) {
            // The running handler and every newer one are hidden from raises inside it.
            context->top_resume = current->next;
            if (current->handler(except)) return;
        }
    }
    defaultHandler(except);
}

void __qelehm_try_resume_setup(__qelehm_try_resume_node * node, bool (*handler)(exception_t *)) {
    exception_context_t * context = this_exception_context();
    node->next = context->top_resume;
    node->handler = handler;
    context->top_resume = node;
}

void __qelehm_try_resume_cleanup(__qelehm_try_resume_node * node) { this_exception_context()->top_resume = node->next; }

} // extern "C"
