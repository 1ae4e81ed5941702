// Termination, resumption and cancellation through the C++ layer and the C entry points, one
// scenario per argument.  Scenarios print what ran; the case table checks it.
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <stdexcept>
#include <string>
#include "qel.hh"

using namespace qel;

// animal <- dog, animal <- cat; rock is unrelated.  Derived types repeat their parent's fields.
QEL_EXCEPTION(animal, exception_t, "animal", int id = 0;)
QEL_EXCEPTION(dog, animal, "dog", int id = 0;)
QEL_EXCEPTION(cat, animal, "cat", int id = 0;)
QEL_EXCEPTION(rock, exception_t, "rock", int id = 0;)

// Counts its live objects, so that a test sees every copy the runtime makes and destroys.
static int live = 0;
QEL_EXCEPTION(counted, exception_t, "counted",
              int id = 0;
              counted(int i = 0) : id(i) { live += 1; }
              counted(const counted & o) : virtual_table(o.virtual_table), id(o.id) { live += 1; }
              ~counted() { live -= 1; printf("~counted %d\n", id); })

// Types whose unhandled paths the program chooses itself.
QEL_EXCEPTION(soft, exception_t, "soft", int id = 0;)
QEL_EXCEPTION(quiet, exception_t, "quiet", int id = 0;)
void defaultTerminationHandler(soft & e) { printf("own termination handler for soft %d\n", e.id); }
void defaultResumptionHandler(quiet & e) { printf("own resumption handler for quiet %d\n", e.id); }
// Its own default termination handler raises it again and catches it there.
QEL_EXCEPTION(echo, exception_t, "echo", int id = 0;)
void defaultTerminationHandler(echo & e) {
    try_([&] { rethrow(); }, catch_<echo>([&](echo & again) { printf("own handler caught echo %d again %d\n", e.id, &again == &e); }));
}

// Sizes in the table that the runtime cannot allocate: more than any allocation can represent,
// and so large that adding the node's size wraps around.
QEL_EXCEPTION(huge, exception_t, "huge", int id = 0;)
static const huge_vtable huge_tables[] = {{&__qeltid_huge, SIZE_MAX - 4096, copy, destroy$, msg},
                                          {&__qeltid_huge, SIZE_MAX - 8, copy, destroy$, msg}};

namespace {
struct noisy {
    const char * name;
    ~noisy() { printf("~%s\n", name); }
};

template <typename E>
[[gnu::noinline]] void raise(int id) {
    noisy frame{"raise frame"};
    E e;
    e.id = id;
    $throw(e);
    puts("raise returned");
}

template <typename E>
[[gnu::noinline]] void raise_resume(int id) {
    E e;
    e.id = id;
    $throwResume(e);
}

__qelehm_try_resume_node * top() { return this_exception_context()->top_resume; }
exception_t * current() { return __qelehm_get_current_termination(); }

// The C protocol without the layer: a block and a matching function as plain functions.
int block_runs = 0;
void plain_block() { block_runs += 1; }
int plain_match(exception_t *) { return 1; }

// Let the forced unwind of a cancellation and the unwinder's raise fail instead, for the reports
// of a failed unwind; otherwise they hand on to the real ones.
bool fail_cancellation = false;
bool fail_raise = false;
} // namespace

extern "C" _Unwind_Reason_Code __qelehm_cancellation_unwind(_Unwind_Exception * node) {
    if (fail_cancellation) return _URC_FATAL_PHASE2_ERROR;
    static auto next = (_Unwind_Reason_Code(*)(_Unwind_Exception *))dlsym(RTLD_NEXT, "__qelehm_cancellation_unwind");
    return next(node);
}

// The runtime's copies come from the copy constructor; destroying one raises rock.  Its own
// default termination handler returns.
QEL_EXCEPTION(fragile, exception_t, "fragile", int id = 0; bool copied = false;
              fragile() = default;
              fragile(const fragile & o) : virtual_table(o.virtual_table), id(o.id), copied(true) {}
              ~fragile() noexcept(false) {
                  if (!copied) return;
                  printf("~fragile %d raises\n", id);
                  raise<rock>(id);
              })
void defaultTerminationHandler(fragile & e) { printf("own handler for fragile %d returns\n", e.id); }
// Copying it raises rock.
QEL_EXCEPTION(stubborn, exception_t, "stubborn", int id = 0;
              stubborn() = default;
              stubborn(const stubborn & o) : id(o.id) {
                  printf("copy of stubborn %d raises\n", id);
                  raise<rock>(id);
              })

// A threading runtime's per-thread context, in place of the library's, when a scenario asks.
static exception_context_t own_context;
static bool use_own_context = false;
extern "C" exception_context_t * this_exception_context(void) {
    if (use_own_context) return &own_context;
    static auto next = (exception_context_t * (*)(void)) dlsym(RTLD_NEXT, "this_exception_context");
    return next();
}

extern "C" _Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception * exception) {
    if (fail_raise) return _URC_FATAL_PHASE1_ERROR;
    static auto next = (_Unwind_Reason_Code(*)(_Unwind_Exception *))dlsym(RTLD_NEXT, "_Unwind_RaiseException");
    return next(exception);
}

static void complete() {
    int idx = __qelehm_try_terminate(plain_block, plain_match);
    printf("plain try: %d, block ran %d\n", idx, block_runs);
    try_([&] { puts("body ran"); }, catch_<exception_t>([&](exception_t &) { puts("clause ran"); }));
    exception_t * none = nullptr;
    __qelehm_cleanup_terminate(&none);
    printf("current %s, handlers %s\n", current() ? "set" : "none", top() ? "set" : "none");
}

static void parent_clause() {
    try_(
        [&] {
            try_(
                [&] {
                    noisy n{"inner body"};
                    raise<dog>(1);
                },
                catch_<cat>([&](cat &) { puts("cat clause"); }), catch_<rock>([&](rock &) { puts("rock clause"); }));
        },
        catch_<animal>([&](animal & a) { printf("animal clause: %s %d\n", a.virtual_table->msg(&a), a.id); }));
    printf("current %s\n", current() ? "set" : "none");
}

static void first_wins() {
    try_([&] { raise<dog>(1); }, catch_<dog>([&](dog &) { puts("dog clause"); }),
         catch_<animal>([&](animal &) { puts("animal clause"); }));
    try_([&] { raise<dog>(2); }, catch_<exception_t>([&](exception_t &) { puts("root clause"); }),
         catch_<dog>([&](dog &) { puts("dog clause"); }));
}

static void nested_in_clause() {
    try_([&] { raise<dog>(1); }, catch_<dog>([&](dog & outer) {
             try_([&] { raise<cat>(2); }, catch_<cat>([&](cat & inner) {
                      printf("inner clause: current is inner %d, id %d\n", current() == (exception_t *)&inner, inner.id);
                  }));
             printf("after inner: current is outer %d, id %d\n", current() == (exception_t *)&outer, outer.id);
         }));
    printf("current %s\n", current() ? "set" : "none");
}

static void unhandled() {
    noisy n{"main scope"};
    raise<counted>(5);
}

static void clause_left_by_exception() {
    try_([&] { try_([&] { raise<counted>(1); }, catch_<counted>([&](counted &) { raise<rock>(2); })); },
         catch_<rock>([&](rock & r) { printf("rock %d, live counted %d\n", r.id, live); }));
    printf("current %s\n", current() ? "set" : "none");
}

// A destructor run by the unwind raises and catches an exception of its own: the unwinding one is
// current again afterwards and reaches its clause.
struct catches_in_destructor {
    ~catches_in_destructor() {
        exception_t * unwinding = current();
        try_([&] { raise<cat>(2); }, catch_<cat>([&](cat & c) { printf("destructor caught cat %d\n", c.id); }));
        printf("after it, current is the unwinding one %d\n", current() == unwinding);
    }
};
static void raise_in_destructor() {
    try_(
        [&] {
            catches_in_destructor d;
            raise<dog>(1);
        },
        catch_<cat>([&](cat &) { puts("cat clause"); }), catch_<dog>([&](dog & d) { printf("dog clause %d\n", d.id); }));
    printf("current %s\n", current() ? "set" : "none");
}

static void rethrow_outer() {
    try_([&] { try_([&] { raise<counted>(1); }, catch_<counted>([&](counted &) { puts("inner clause"); rethrow(); })); },
         catch_<counted>([&](counted & c) { printf("outer clause %d, live %d\n", c.id, live); }));
    printf("live %d, current %s\n", live, current() ? "set" : "none");
}

static void rethrow_inner() {
    try_([&] { raise<counted>(1); }, catch_<counted>([&](counted & c) {
             try_([&] { rethrow(); }, catch_<counted>([&](counted & d) { printf("same object %d\n", &c == &d); }));
             printf("outer clause still has %d, live %d\n", c.id, live);
         }));
    printf("live %d, current %s\n", live, current() ? "set" : "none");
}

static void rethrow_uncaught() {
    try_([&] { raise<rock>(1); }, catch_<rock>([&](rock &) { rethrow(); }));
}

static void resume_decline() {
    try_(
        [&] {
            try_(
                [&] {
                    raise_resume<dog>(1);
                    puts("resumed");
                },
                catchResume<cat>([&](cat &) { puts("cat handler"); }),
                catchResume<animal>([&](animal &) -> bool { puts("inner animal handler declines"); return false; }));
        },
        catchResume<dog>([&](dog & d) { printf("outer dog handler %d\n", d.id); }));
    printf("handlers %s\n", top() ? "set" : "none");
}

static void resume_reraise() {
    __qelehm_try_resume_node * before = nullptr;
    try_(
        [&] {
            try_(
                [&] {
                    before = top();
                    raise_resume<animal>(1);
                    printf("resumed, handlers as before %d\n", top() == before);
                },
                catchResume<animal>([&](animal & a) {
                    printf("inner handler %d\n", a.id);
                    raise_resume<animal>(a.id + 1);
                    puts("inner handler resumed");
                }));
        },
        catchResume<animal>([&](animal & a) { printf("outer handler %d\n", a.id); }));
}

static void resume_unhandled() {
    try_(
        [&] {
            raise_resume<dog>(3);
            puts("not resumed");
        },
        catch_<dog>([&](dog & d) { printf("caught as termination %d, handlers %s\n", d.id, top() ? "set" : "none"); }));
}

// A handler that raises a termination exception: the unwind passes the resumption raise.
static void resume_unwound() {
    try_(
        [&] {
            try_([&] { raise_resume<animal>(1); }, catchResume<animal>([&](animal &) { raise<rock>(2); }));
        },
        catch_<rock>([&](rock & r) { printf("rock %d, handlers %s\n", r.id, top() ? "set" : "none"); }));
}

// A raise from the copy constructor or the destructor of the runtime's copy passes the frames
// that make or delete it, and the copy's storage is freed all the same (a leak shows at exit).
static void object_raises() {
    auto caught = catch_<rock>([&](rock & r) { printf("rock %d\n", r.id); });
    // at the end of the clause that handled it
    try_([&] { try_([&] { raise<fragile>(1); }, catch_<fragile>([&](fragile & f) { printf("fragile clause %d\n", f.id); })); },
         caught);
    // on the default path, when the handler returns
    try_([&] { raise<fragile>(2); }, caught);
    // while the runtime copies it: the exception never becomes current
    try_([&] { raise<stubborn>(3); }, caught, catch_<stubborn>([&](stubborn &) { puts("stubborn clause"); }));
    printf("current %s\n", current() ? "set" : "none");
}

static void own_default_handlers() {
    soft s;
    s.id = 1;
    $throw(s);
    printf("raise returned, current %s\n", current() ? "set" : "none");
    quiet q;
    q.id = 2;
    $throwResume(q);
    puts("resumption returned");
    echo e;
    e.id = 3;
    $throw(e);
    printf("raise returned, current %s\n", current() ? "set" : "none");
}

// The exception class is the bytes "QEL\0KRVO" in memory, in the constant and in every node.
static void class_bytes() {
    static const char bytes[8] = {'Q', 'E', 'L', 0, 'K', 'R', 'V', 'O'};
    printf("constant %d\n", memcmp(&__qelehm_exception_class, bytes, 8) == 0);
    try_([&] { raise<dog>(1); },
         catch_<dog>([&](dog & d) { printf("node %d\n", memcmp((char *)&d - 48, bytes, 8) == 0); }));
}

// Resumption handlers nested many levels deep, each declining but the outermost: each finds its
// clauses at once, so the raise costs one step per level.  The levels need a large stack.
constexpr int deep_levels = 100000;
static int deep_next = 0, deep_wrong = 0;
static void deep_level(int n) {
    if (n == 0) return raise_resume<dog>(0);
    try_([&] { deep_level(n - 1); }, catchResume<dog>([&](dog &) -> bool {
             deep_wrong += deep_next != n;     // newest first, one call each
             deep_next += 1;
             return false;
         }));
}
static void deep_resumption() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(deep_levels) * 2048);
    pthread_t t;
    pthread_create(&t, &attr, [](void *) -> void * {
        deep_next = 1;
        try_([&] { deep_level(deep_levels); }, catchResume<dog>([&](dog &) { printf("outermost after %d\n", deep_next - 1); }));
        printf("in order %d, handlers %s\n", deep_wrong == 0, top() ? "set" : "none");
        return nullptr;
    }, nullptr);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// Every operation reaches the state through the hook: the program's context is the one in use.
static void replaced_context() {
    use_own_context = true;
    try_(
        [&] {
            printf("handler in own context %d\n", own_context.top_resume != nullptr);
            raise_resume<cat>(1);
            raise<dog>(2);
        },
        catchResume<cat>([&](cat & c) { printf("resumed cat %d\n", c.id); }),
        catch_<dog>([&](dog & d) {
            printf("caught dog %d, own current is it %d\n", d.id, own_context.current_exception == (exception_t *)&d);
        }));
    printf("own context empty %d\n", own_context.top_resume == nullptr && own_context.current_exception == nullptr);
}

static void virtual_casts() {
    dog d;
    cat c;
    rock r;
    animal a;
    struct {
        const char * what;
        bool got;
    } rows[] = {
        {"dog as dog", virtual_cast<dog>(&d) == &d},
        {"dog as animal", virtual_cast<animal>(&d) == (animal *)&d},
        {"dog as root", virtual_cast<exception_t>(&d) == (exception_t *)&d},
        {"rock as root", virtual_cast<exception_t>(&r) == (exception_t *)&r},
        {"dog as cat", virtual_cast<cat>(&d) != nullptr},
        {"dog as rock", virtual_cast<rock>(&d) != nullptr},
        {"animal as dog", virtual_cast<dog>(&a) != nullptr},
        {"cat as animal", virtual_cast<animal>(&c) == (animal *)&c},
    };
    for (auto & row : rows) printf("%s: %d\n", row.what, row.got);
    printf("is_parent(animal, dog) %d, is_parent(dog, animal) %d\n", __qelvir_is_parent(&__qeltid_animal, &__qeltid_dog),
           __qelvir_is_parent(&__qeltid_dog, &__qeltid_animal));
}

// A C++ exception crosses try frames and leaves the current exception alone.
static void foreign() {
    try {
        try_(
            [&] {
                noisy n{"body"};
                throw std::runtime_error("c++");
            },
            catch_<exception_t>([&](exception_t &) { puts("qelvora clause"); }));
    } catch (std::exception & e) {
        printf("c++ caught %s, current %s\n", e.what(), current() ? "set" : "none");
    }
    try_([&] { raise<dog>(4); }, catch_<dog>([&](dog & d) {
             try {
                 try_([&] { throw 1; }, catch_<exception_t>([&](exception_t &) { puts("qelvora clause"); }));
             } catch (int) {
                 printf("c++ caught int, current is dog %d\n", current() == (exception_t *)&d);
             }
         }));
}

// A C++ catch (...) takes a library exception as a foreign one and deletes it when the clause
// ends: fatal with no library handler anywhere, and also between a raise and one that matches.
static void catch_all_alone() {
    try {
        raise<rock>(1);
    } catch (...) {
        puts("c++ clause");
    }
}

static void catch_all_inside() {
    try_(
        [&] {
            try {
                raise<rock>(1);
            } catch (...) {
                puts("c++ clause");
            }
        },
        catch_<rock>([&](rock &) { puts("qelvora clause"); }));
}

static void fatal_delete() {
    try_([&] { raise<rock>(1); }, catch_<rock>([&](rock & r) {
             _Unwind_DeleteException((_Unwind_Exception *)((char *)&r - 48));
         }));
}

template <int Table>
void fatal_allocate() {
    huge h;
    h.virtual_table = &huge_tables[Table];
    $throw(h);
}

static void fatal_cancellation() {
    fail_cancellation = true;
    rock r;
    cancel_stack(r);
}

static void fatal_raise() {
    fail_raise = true;
    raise<rock>(1);
}

static void fatal_begin_unwind() { __qelehm_begin_unwind([](exception_t *) { puts("default handler"); }); }

// The personality routine on frames without exception tables: the frames of libc below main.
static void no_lsd() {
    _Unwind_Backtrace(
        [](_Unwind_Context * context, void *) {
            if (_Unwind_GetLanguageSpecificData(context) == nullptr && _Unwind_GetRegionStart(context) != 0) {
                _Unwind_Reason_Code code = __gqel_personality_v0(1, _UA_SEARCH_PHASE, __qelehm_exception_class,
                                                                 nullptr, context);
                printf(": %d\n", (int)code);
                return _URC_NORMAL_STOP;
            }
            return _URC_NO_REASON;
        },
        nullptr);
}

// The try frame's exception table as the unwinder finds it, and the personality routine on a
// return address before its call site.
static void try_frame_table() {
    try_(
        [&] {
            _Unwind_Backtrace(
                [](_Unwind_Context * context, void *) {
                    if (_Unwind_GetRegionStart(context) != (_Unwind_Ptr)&__qelehm_try_terminate) return _URC_NO_REASON;
                    const unsigned char * p = (const unsigned char *)_Unwind_GetLanguageSpecificData(context);
                    printf("header %02x %02x %02x %02x, action %02x\n", p[0], p[1], p[2], p[3], p[7]);
                    // A return address before the call site (the frame's entry) is outside every
                    // range.  The context is the walk's own copy, which stops here.
                    _Unwind_SetIP(context, _Unwind_GetRegionStart(context));
                    _Unwind_Exception ours = {};
                    ours.exception_class = __qelehm_exception_class;
                    _Unwind_Reason_Code code = __gqel_personality_v0(1, _UA_SEARCH_PHASE, ours.exception_class, &ours, context);
                    printf(": %d\n", (int)code);
                    return _URC_NORMAL_STOP;
                },
                nullptr);
        },
        catch_<exception_t>([&](exception_t &) {}));
}

int main(int argc, char ** argv) {
    static const struct {
        const char * name;
        void (*run)();
        bool unbuffered;
    } scenarios[] = {
        {"complete", complete, true},
        {"parent_clause", parent_clause, true},
        {"first_wins", first_wins, true},
        {"nested_in_clause", nested_in_clause, true},
        {"unhandled", unhandled, true},
        {"clause_left_by_exception", clause_left_by_exception, true},
        {"raise_in_destructor", raise_in_destructor, true},
        {"rethrow_outer", rethrow_outer, true},
        {"rethrow_inner", rethrow_inner, true},
        {"rethrow_uncaught", rethrow_uncaught, true},
        {"resume_decline", resume_decline, true},
        {"resume_reraise", resume_reraise, true},
        {"resume_unhandled", resume_unhandled, true},
        {"resume_unwound", resume_unwound, true},
        {"own_default_handlers", own_default_handlers, true},
        {"object_raises", object_raises, true},
        {"replaced_context", replaced_context, true},
        {"virtual_casts", virtual_casts, true},
        {"class_bytes", class_bytes, true},
        {"deep_resumption", deep_resumption, true},
        {"cast_null", [] { __qelvir_virtual_cast(&__qeltid_exception_t, nullptr); }, true},
        {"foreign", foreign, true},
        {"catch_all_alone", catch_all_alone, true},
        {"catch_all_inside", catch_all_inside, true},
        {"fatal_delete", fatal_delete, true},
        {"fatal_allocate", fatal_allocate<0>, true},
        {"fatal_allocate_wraps", fatal_allocate<1>, true},
        // standard output stays a buffered pipe: the report lines must reach it before the abort
        {"fatal_cancellation", fatal_cancellation, false},
        {"fatal_begin_unwind", fatal_begin_unwind, false},
        {"fatal_raise", fatal_raise, false},
        {"no_lsd", no_lsd, true},
        {"try_frame_table", try_frame_table, true},
    };
    if (argc != 2) return 2;
    for (auto & s : scenarios) {
        if (strcmp(argv[1], s.name) != 0) continue;
        if (s.unbuffered) setvbuf(::stdout, nullptr, _IONBF, 0);
        s.run();
        qel_main_returned = 1;      // a run that ends here reports storage the runtime did not free
        return 0;
    }
    return 2;
}
