/* The entry points as translated C code calls them: an exception type written out by hand, a
   try block and its matching function, a resumption scope, and an exception nothing catches. */
#include <stdio.h>
#include <string.h>
#include "exception.hh"

struct plain;
struct plain_vtable {
    __qelvir_type_id __qelvir_typeid;
    size_t size;
    void (*copy)(struct plain *, struct plain *);
    void (*_destructor)(struct plain *);
    const char * (*msg)(struct plain *);
};
struct plain {
    const struct plain_vtable * virtual_table;
    int id;
};
const struct __qelvir_type_info __qeltid_plain = {&__qeltid_exception_t};
static void plain_copy(struct plain * dst, struct plain * src) { *dst = *src; }
static void plain_destroy(struct plain * self) { printf("destroy %d\n", self->id); }
static const char * plain_msg(struct plain * self) { (void)self; return "plain"; }
const struct plain_vtable plain_vt = {&__qeltid_plain, sizeof(struct plain), plain_copy, plain_destroy, plain_msg};

static void default_termination(exception_t * except) { __qelehm_cancel_stack(except); }
static void default_resumption(exception_t * except) { __qelehm_throw_terminate(except, default_termination); }

static void raise_plain(void) {
    struct plain p = {&plain_vt, 7};
    __qelehm_throw_terminate((exception_t *)&p, default_termination);
}
static void resume_plain(void) {
    struct plain p = {&plain_vt, 8};
    __qelehm_throw_resume((exception_t *)&p, default_resumption);
    printf("resumed %d\n", p.id);
}
static struct plain * as_plain(exception_t * except) {
    return (struct plain *)__qelvir_virtual_cast(&__qeltid_plain, (const __qelvir_type_id *)except);
}
static int match_plain(exception_t * except) { return as_plain(except) ? 1 : 0; }
static bool handle_plain(exception_t * except) {
    struct plain * p = as_plain(except);
    if (p) p->id += 1;
    return p != NULL;
}

/* try { raise or resume } catch (plain * p) { ... } */
static void try_catch(void (*block)(void)) {
    int idx = __qelehm_try_terminate(block, match_plain);
    if (idx != 0) {
        struct plain * p = as_plain(__qelehm_get_current_termination());
        printf("clause %d: %s %d\n", idx, p->virtual_table->msg(p), p->id);
        __qelehm_cleanup_terminate(&p);
    }
    printf("current %s\n", __qelehm_get_current_termination() ? "set" : "none");
}

extern int qel_main_returned;   /* set as generated code sets it: the run then reports storage kept */

int main(int argc, char ** argv) {
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 2) return 2;
    if (strcmp(argv[1], "catch") == 0) try_catch(raise_plain);
    else if (strcmp(argv[1], "resume") == 0) {
        struct __qelehm_try_resume_node node;
        __qelehm_try_resume_setup(&node, handle_plain);
        resume_plain();
        __qelehm_try_resume_cleanup(&node);
        try_catch(resume_plain);   /* no handler now: caught as termination */
    } else if (strcmp(argv[1], "unhandled") == 0) raise_plain();
    else return 2;
    qel_main_returned = 1;
    return 0;
}
