// Exceptions: the object and virtual-table layout every exception type shares, the exception
// context, the entry points translated code calls to raise, catch and cancel, and the C++ layer
// (exception types, raising front ends, try blocks with catch clauses and resumption handlers)
// that the library's own code and C++ programs use on top of them.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <unwind.h>
#include "bits/defs.hh"
#include "virtual.hh"

#ifdef __cplusplus
extern "C" {
#endif

struct __qelehm_base_exception_t;
// Slots in this order in the table of every exception type; a derived type's table has the same
// slots typed for it.
struct __qelehm_base_exception_t_vtable {
    __qelvir_type_id __qelvir_typeid;
    size_t size;                                                   // bytes of an object of the type
    void (*copy)(struct __qelehm_base_exception_t * dst, struct __qelehm_base_exception_t * src);
    void (*free)(struct __qelehm_base_exception_t * self);       // destroys the object
    const char * (*msg)(struct __qelehm_base_exception_t * self); // shown when it goes unhandled
};
// The root of all exception types; every exception object begins with this field.
typedef struct __qelehm_base_exception_t {
    const struct __qelehm_base_exception_t_vtable * virtual_table;
} exception_t;

// A resumption-handler scope; the nodes live in the frames of the code that sets them up.
struct __qelehm_try_resume_node {
    struct __qelehm_try_resume_node * next;
    bool (*handler)(exception_t *);     // true when it handled the exception
};
typedef struct exception_context_t {
    struct __qelehm_try_resume_node * top_resume;   // innermost resumption scope, or null
    exception_t * current_exception;                // newest termination exception, or null
} exception_context_t;

// The bytes "QEL\0KRVO", in this order in memory.
QEL_API extern const _Unwind_Exception_Class __qelehm_exception_class;

// The calling thread's exception context: here one for each thread, made with the thread.
QEL_WEAK exception_context_t * this_exception_context(void);
// Ends the stack with a forced unwind of node; returns only when that fails.
QEL_WEAK _Unwind_Reason_Code __qelehm_cancellation_unwind(struct _Unwind_Exception * node);

// Raise: copy val into the runtime's storage and unwind to the innermost catch clause that takes
// it; with none, call defaultHandler on the copy (which by default cancels the stack).
QEL_API void __qelehm_throw_terminate(exception_t * val, void (*defaultHandler)(exception_t *));
// Run the innermost resumption handler that takes except on top of the raise, then return; with
// none, call defaultHandler(except).  No copy is made.
QEL_API void __qelehm_throw_resume(exception_t * except, void (*defaultHandler)(exception_t *));
// Run try_block; 0 when it completed, else the number match_block gave for the exception that
// ended it (then __qelehm_get_current_termination() is that exception).
QEL_API int __qelehm_try_terminate(void (*try_block)(void), int (*match_block)(exception_t *));
QEL_API exception_t * __qelehm_get_current_termination(void);
// End of a catch clause: except is the address of the clause's exception pointer.
QEL_API void __qelehm_cleanup_terminate(void * except);
QEL_API void __qelehm_rethrow_terminate(void) __attribute__((noreturn));
// Unwind the whole stack running only cleanups, then report exception as unhandled.
QEL_API void __qelehm_cancel_stack(exception_t * exception) __attribute__((noreturn));
QEL_API void __qelehm_try_resume_setup(struct __qelehm_try_resume_node * node, bool (*handler)(exception_t *));
QEL_API void __qelehm_try_resume_cleanup(struct __qelehm_try_resume_node * node);
// The two halves of a termination raise.
QEL_API void __qelehm_allocate_exception(exception_t * except);
QEL_API void __qelehm_begin_unwind(void (*defaultHandler)(exception_t *));
// Personality routine of try frames.
QEL_API _Unwind_Reason_Code __gqel_personality_v0(int version, _Unwind_Action actions,
                                                  _Unwind_Exception_Class exception_class,
                                                  struct _Unwind_Exception * unwind_exception,
                                                  struct _Unwind_Context * unwind_context);

#ifdef __cplusplus
}

#include <concepts>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

// Defines the exception type `name`, derived from the exception type `parent`, whose msg is the
// constant text `text`; the remaining arguments are its members after the virtual-table pointer
// (fields, and a copy constructor and destructor where copying needs more than the fields).
// It makes the table type name_vtable, the type id __qeltid_name and the table name_vt (shared,
// link-once: every module that names them uses one copy), and the table's operations
// copy(name *, name *) (copy construction into raw storage), destroy$(name *) and msg(name *).
// An object made without naming a table gets name_vt.
// The type id and the table have C++ linkage: they belong to the C++ type, so two types of one
// name in two namespaces have two of them.  QEL_EXCEPTION_C gives them the C names __qeltid_name
// and name_vt instead, for types that C code names (the library's own types are made so).
#define QEL_EXCEPTION(name, parent, text, ...) QEL_EXCEPTION_DEFINE$("C++", name, parent, text, __VA_ARGS__)
#define QEL_EXCEPTION_C(name, parent, text, ...) QEL_EXCEPTION_DEFINE$("C", name, parent, text, __VA_ARGS__)
#define QEL_EXCEPTION_DEFINE$(linkage, name, parent, text, ...)                                         \
    struct name;                                                                                        \
    struct name##_vtable {                                                                              \
        __qelvir_type_id __qelvir_typeid;                                                               \
        size_t size;                                                                                    \
        void (*copy)(name *, name *);                                                                   \
        void (*_destructor)(name *);                                                                    \
        const char * (*msg)(name *);                                                                    \
    };                                                                                                  \
    extern linkage QEL_API inline const __qelvir_type_info __qeltid_##name = {&__qeltid_##parent};      \
    extern linkage { QEL_API extern const name##_vtable name##_vt; }                                    \
    struct name {                                                                                       \
        const name##_vtable * virtual_table = &name##_vt;                                               \
        __VA_ARGS__                                                                                     \
    };                                                                                                  \
    QEL_API inline void copy(name * dst, name * src) { ::new ((void *)dst) name(*src); }                \
    inline void destroy$(name * self) { self->~name(); }                                                \
    QEL_API inline const char * msg(name *) { return text; }                                            \
    extern linkage QEL_API inline const name##_vtable name##_vt = {&__qeltid_##name, sizeof(name), copy, \
                                                                   destroy$, msg};                      \
    inline __qelvir_type_id __qel_typeid$(const name *) { return &__qeltid_##name; }

// The type id of the root type; other types get theirs from QEL_EXCEPTION.
inline __qelvir_type_id __qel_typeid$(const exception_t *) { return &__qeltid_exception_t; }

namespace qel {
using ::exception_t;

template <typename E>
concept exception_type = requires(E & e) {
    { __qel_typeid$(&e) } -> std::same_as<__qelvir_type_id>;
    { e.virtual_table->msg(&e) } -> std::convertible_to<const char *>;
};

// The object as an E when its type is E or derives from it, else null.
template <exception_type E, exception_type From>
E * virtual_cast(From * p) {
    return (E *)__qelvir_virtual_cast(__qel_typeid$((const E *)nullptr), (const __qelvir_type_id *)p);
}

// The raising front ends.  The default handlers are looked up per exception type when a raise is
// compiled, so an overload for a program's own type changes what happens when it goes unhandled.
template <exception_type E>
[[noreturn]] void cancel_stack(E & except) {
    __qelehm_cancel_stack((exception_t *)&except);
}
template <exception_type E>
void defaultTerminationHandler(E & except) {
    cancel_stack(except);
}
template <exception_type E>
    requires requires(E & e) { defaultTerminationHandler(e); }
void $throw(E & except) {
    __qelehm_throw_terminate((exception_t *)&except, [](exception_t * e) { defaultTerminationHandler(*(E *)e); });
}
// An unhandled resumption becomes a termination exception.
template <exception_type E>
    requires requires(E & e) { defaultTerminationHandler(e); }
void defaultResumptionHandler(E & except) {
    $throw(except);
}
template <exception_type E>
    requires requires(E & e) { defaultResumptionHandler(e); }
void $throwResume(E & except) {
    __qelehm_throw_resume((exception_t *)&except, [](exception_t * e) { defaultResumptionHandler(*(E *)e); });
}

// Raises the exception of the catch clause that is running, again.
[[noreturn]] inline void rethrow() { __qelehm_rethrow_terminate(); }

// Try blocks.  A try statement of the language
//     try { body } catch (E1 * e) { ... } catchResume (E2 * e) { ... }
// is written
//     qel::try_([&] { body },
//               qel::catch_<E1>([&](E1 & e) { ... }),
//               qel::catchResume<E2>([&](E2 & e) { ... }));
// Catch clauses are tried in order and the first whose type accepts the exception runs, after
// the unwind, with the runtime's copy, which is destroyed when the clause ends.  Resumption
// handlers run on top of a raise inside body; one whose lambda returns bool may decline with
// false (the search goes on to the next clause and older handlers), any other has handled it.
template <exception_type E, typename F>
struct catch_clause {
    F body;
};
template <exception_type E, typename F>
struct resume_clause {
    F body;
};
template <exception_type E, typename F>
catch_clause<E, std::decay_t<F>> catch_(F && body) {
    return {std::forward<F>(body)};
}
template <exception_type E, typename F>
resume_clause<E, std::decay_t<F>> catchResume(F && body) {
    return {std::forward<F>(body)};
}

namespace eh$ {
// The try block's closure, handed to its thunk: __qelehm_try_terminate takes a plain function.
inline thread_local void * pending_block = nullptr;

template <typename B>
void run_block() {
    (*static_cast<B *>(pending_block))();
}

template <typename C>
inline constexpr bool is_catch = false;
template <typename E, typename F>
inline constexpr bool is_catch<catch_clause<E, F>> = true;
template <typename C>
inline constexpr bool is_resume = false;
template <typename E, typename F>
inline constexpr bool is_resume<resume_clause<E, F>> = true;

template <template <typename> class Keep, typename... C>
auto pick(C &... clauses) {
    return std::tuple_cat([](auto & c) {
        if constexpr (Keep<std::decay_t<decltype(c)>>::value) return std::tuple<decltype(c)>(c);
        else return std::tuple<>();
    }(clauses)...);
}
template <typename C>
struct keep_catch : std::bool_constant<is_catch<C>> {};
template <typename C>
struct keep_resume : std::bool_constant<is_resume<C>> {};

// The matching function of a try block: the 1-based number of the first clause that accepts.
template <typename Clauses>
struct matcher;
template <typename... E, typename... F>
struct matcher<std::tuple<catch_clause<E, F> &...>> {
    static int match(exception_t * except) {
        int i = 0, found = 0;
        ((i += 1, found == 0 && virtual_cast<E>(except) != nullptr ? found = i : 0), ...);
        return found;
    }
};

template <exception_type E>
struct clause_scope {
    E * except;
    // Destroying the exception may raise: the raise must pass this frame, not end the process.
    ~clause_scope() noexcept(false) { __qelehm_cleanup_terminate(&except); }
};
template <typename E, typename F>
void run_catch(catch_clause<E, F> & clause, exception_t * current) {
    clause_scope<E> scope{virtual_cast<E>(current)};
    clause.body(*scope.except);
}

// A resumption scope pushes two nodes: below, whose handler declines everything, and node, whose
// handler runs the clauses.  The raise hides a running handler's node, so the context's top is then
// below, which lies at the start of the scope: the handler finds its clauses at once.
struct resume_scope {
    __qelehm_try_resume_node below;
    __qelehm_try_resume_node node;
    void * clauses;
};
inline bool decline(exception_t *) { return false; }

struct resume_guard {
    resume_scope scope;
    resume_guard(void * clauses, bool (*handler)(exception_t *)) : scope{{}, {}, clauses} {
        __qelehm_try_resume_setup(&scope.below, &decline);
        __qelehm_try_resume_setup(&scope.node, handler);
    }
    ~resume_guard() {
        __qelehm_try_resume_cleanup(&scope.node);
        __qelehm_try_resume_cleanup(&scope.below);
    }
    resume_guard(const resume_guard &) = delete;
    resume_guard & operator=(const resume_guard &) = delete;
};

template <typename E, typename F>
bool run_resume(resume_clause<E, F> & clause, exception_t * except) {
    E * e = virtual_cast<E>(except);
    if (e == nullptr) return false;
    if constexpr (std::is_same_v<decltype(clause.body(*e)), bool>) return clause.body(*e);
    else {
        clause.body(*e);
        return true;
    }
}

// Runs only as the handler of a scope's node, called by the raise with that node hidden.
template <typename Clauses>
bool handle(exception_t * except) {
    static_assert(offsetof(resume_scope, below) == 0);
    resume_scope * s = reinterpret_cast<resume_scope *>(this_exception_context()->top_resume);
    bool handled = false;
    std::apply([&](auto &... c) { ((handled = handled || run_resume(c, except)), ...); },
               *static_cast<Clauses *>(s->clauses));
    return handled;
}
} // namespace eh$

template <typename Body, typename... Clauses>
void try_(Body && body, Clauses... clauses) {
    auto catches = eh$::pick<eh$::keep_catch>(clauses...);
    auto resumes = eh$::pick<eh$::keep_resume>(clauses...);
    using Catches = decltype(catches);
    using Resumes = decltype(resumes);
    static_assert(std::tuple_size_v<Catches> + std::tuple_size_v<Resumes> == sizeof...(Clauses),
                  "try_ takes a body and catch_ or catchResume clauses");
    auto block = [&] {
        if constexpr (std::tuple_size_v<Resumes> == 0) body();
        else {
            eh$::resume_guard scope(&resumes, &eh$::handle<Resumes>);
            body();
        }
    };
    if constexpr (std::tuple_size_v<Catches> == 0) block();
    else {
        eh$::pending_block = &block;
        int idx = __qelehm_try_terminate(&eh$::run_block<decltype(block)>, &eh$::matcher<Catches>::match);
        if (idx == 0) return;
        exception_t * current = __qelehm_get_current_termination();
        int i = 0;
        std::apply([&](auto &... c) { ((i += 1, i == idx ? eh$::run_catch(c, current) : void()), ...); }, catches);
    }
}
} // namespace qel
#endif
