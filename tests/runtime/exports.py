#!/usr/bin/env python3
"""The dynamic symbol table of the library: the runtime core's entry points, hooks and objects are
there (the hooks weak and of default visibility, so that a program's definition replaces them for
the library's own calls too), __libqel_nopreempt is protected, none of the internal helpers is, and
the library defines none of the libc names that it must leave to libc.

Usage: exports.py NM READELF LIBRARY
"""
import re
import subprocess
import sys

STRONG = [
    "abort", "exit", "__abort", "__cabi_abort", "__assert_fail", "__assert_fail_f", "__assert_warn_f",
    "__qelabi_bits_write", "__qelabi_bits_print_safe", "qel_main_returned", "__libqel_nopreempt", "cpu_info",
    "qel::abort_fn::operator()(char const*, ...) const",
    "qel::abort_fn::operator()(qel::abort_flag$, char const*, ...) const",
    "void qel::abort_fn::operator()<bool>(bool, char const*, ...) const",     # its earlier name
    "qel::exit_fn::operator()(int, char const*, ...) const",
    "qel::main(qel::RangeIter&)",
    "qel::sout", "qel::stdout", "qel::serr", "qel::stderr", "qel::lsout", "qel::exit", "qel::abort", "qel::sin",
    "qel::stdin", "qel::stream_tables<qel::ofstream>::basic_ostream_table",
    "qel::stream_tables<qel::ofstream>::ostream_table", "qel::stream_tables<qel::ifstream>::basic_istream_table",
    "qel::stream_tables<qel::ifstream>::istream_table",
    "qel::stream_tables<qel::ostrstream>::basic_ostream_table",
    "qel::stream_tables<qel::istrstream>::basic_istream_table",
    "qel::_operator_bitor(qel::basic_ostream_data const*, void*, int)",
    "qel::_operator_bitor_stmt(qel::basic_ostream_data const*, void*, char const*)",
    "qel::nl(qel::basic_ostream_data const*, void*)", "qel::nl(qel::ofstream&)",
    "qel::_operator_bitor(qel::basic_ostream_data const*, void*, void* (*)(qel::basic_ostream_data const*, void*))",
    "qel::_operator_bitor_stmt(qel::basic_ostream_data const*, void*, void* (*)(qel::basic_ostream_data const*, void*))",
    "__qeltid_end_of_file", "end_of_file_vt", "__qeltid_open_failure", "open_failure_vt",
]
# The limits and constants objects, read-only data, and the division family.
INTEGERS = ["signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int", "long", "unsigned long",
            "long long", "unsigned long long"]
FLOATS = ["float", "double", "long double"]
COMPLEX = [f"{t} _Complex" for t in FLOATS]
CONSTANTS = ["PI", "PI_2", "PI_4", "_1_PI", "_2_PI", "_2_SQRT_PI", "E", "LOG2_E", "LOG10_E", "LN_2", "LN_10", "SQRT_2",
             "_1_SQRT_2"]
OBJECTS = ([f"qel::{n}<{t}>" for n in ("MIN", "MAX") for t in INTEGERS + FLOATS + COMPLEX] +
           [f"qel::{n}<{t}>" for n in CONSTANTS for t in FLOATS + COMPLEX])
STRONG += OBJECTS + ["qel::div(int, int)", "qel::div(long, long)", "qel::div(long long, long long)"]
# Durations and times.
STRONG += ["qel::_operator_bitor(qel::basic_ostream_data const*, void*, qel::Duration)",
           "qel::_operator_bitor_stmt(qel::basic_ostream_data const*, void*, qel::Time)",
           "qel::_constructor(qel::Time&, int, int, int, int, int, int, long)", "qel::yy_mm_dd(qel::Time, char*)",
           "qel::strftime(char*, unsigned long, char const*, qel::Time)"]
# Input manipulator application in table form, beside its output twin; string operations that
# are not header-only.
STRONG += ["qel::_operator_bitor(qel::basic_istream_data const*, void*, void* (*)(qel::basic_istream_data const*, void*))",
           "qel::_operator_bitor_stmt(qel::basic_istream_data const*, void*, void* (*)(qel::basic_istream_data const*, void*))",
           "qel::__postfix_func_share(qel::string&)", "qel::_constructor(qel::charclass_res&, char const*)"]
# Instantiations of generic operations the library holds, weak as every template instance, each of
# an unconstrained template (whose name no compiler mangles with constraints): the table forms of
# rational output and input and the conversions for each element type, the text conversions and
# the random numbers.
RATIONAL_ELEMENTS = ["int", "long", "long long", "unsigned int", "unsigned long", "unsigned long long"]
INSTANCES = [form.format(t=t) for t in RATIONAL_ELEMENTS for form in (
    "void* qel::rational_impl$::_operator_bitor<{t}>(qel::ostream_data const*, void*, qel::rational<{t}>)",
    "void qel::rational_impl$::_operator_bitor_stmt<{t}>(qel::ostream_data const*, void*, qel::rational<{t}>)",
    "void* qel::rational_impl$::_operator_bitor<{t}>(qel::istream_data const*, void*, qel::rational<{t}>&)",
    "double qel::rational_impl$::widen<{t}>(qel::rational<{t}>)",
    "qel::rational<{t}> qel::rational_impl$::narrow<{t}>(double, {t})")]
INSTANCES += [f"{t} qel::strto$<{t}>(char const*, char**, int)" for t in INTEGERS]
INSTANCES += [f"{t} qel::strto$<{t}>(char const*, char**)" for t in FLOATS + COMPLEX]
INSTANCES += [f"{t} qel::random$<{t}>()" for t in ["long", "float", "double"]]
# The same under the names they were exported under before, those of the constrained templates'
# own instances: programs built then call them so.
INSTANCES += [n.replace("rational_impl$::", "").replace("strto$", "strto").replace("random$", "random")
              for n in INSTANCES]
INSTANCES += [form.format(t=t) for t in RATIONAL_ELEMENTS for form in (
    "qel::rational<{t}> qel::_operator_add<{t}>(qel::rational<{t}>, qel::rational<{t}>)",
    "void qel::_constructor<{t}>(qel::rational<{t}>&, {t}, {t})",
    "{t} qel::numerator<{t}>(qel::rational<{t}>&, {t})")]
# libc's own, which programs keep: the language's div and strftime are C++, never C's symbols.
LIBC_ONLY = ["div", "ldiv", "lldiv", "strftime"]
LOCK = "qel::blocking_lock&"
WEAK = [
    "disable_interrupts", "enable_interrupts", "poll_interrupts", "threading_enabled",
    f"qel::_constructor({LOCK}, bool, bool)", f"qel::_destructor({LOCK})", f"qel::lock({LOCK})",
    f"qel::try_lock({LOCK})", f"qel::unlock({LOCK})", f"qel::on_notify({LOCK}, qel::thread$*)",
    f"qel::on_wait({LOCK}, void (*)(void*), void*)", f"qel::on_wakeup({LOCK}, unsigned long)",
    f"qel::wait_count({LOCK})", f"qel::register_select$({LOCK}, qel::select_node&)",
    f"qel::unregister_select$({LOCK}, qel::select_node&)", f"qel::on_selected$({LOCK}, qel::select_node&)",
]
# Internal helpers of the start-up, the fatal reports, the cache topology, the exception types
# (their destruction) and the conversions.
HIDDEN = re.compile(r"__start_|__stop_|_startup|_shutdown|__qelabi_bits_(print_(nolock|vararg|buffer)|acquire|release)"
                    r"|__qelabi_backtrace|__qelabi_sigaction|sigHandler|interpose_symbol|__cabi_libc|abort_text"
                    r"|__abort_first|read_width|read_value|count_prefix_dirs|count_cpus|count_cache_indexes"
                    r"|foreach_cacheidx|build_raw_cache_table|distinct_llcs|get_cpu_pairings|strnchr|strmatch"
                    r"|for_each|read_item|range_error"
                    r"|put_text|put_char|put_floating|base10_128|vfmt|isoc23_vfscanf|read_i\b|fatal\(|soutFile|abortFile"
                    r"|ofstream_data|ifstream_data|append_to_buffer|nanomsd|tabort|date_text|rational\$::|ops\$::"
                    r"|destroy\$|strto_complex\$|strto_real\$|negative\$|unit\$")


def main(nm, readelf, library):
    out = subprocess.run([nm, "-D", "--defined-only", "-C", library], check=True, capture_output=True, text=True).stdout
    kinds = {}
    for line in out.splitlines():
        m = re.fullmatch(r"[0-9a-f]+ (\w) (.+)", line)
        if m:
            kinds[m[2]] = m[1]
    faults = [f"missing: {n}" for n in STRONG + WEAK + INSTANCES if n not in kinds]
    faults += [f"weak, but nothing may replace it: {n}" for n in STRONG if kinds.get(n) in ("W", "V")]
    faults += [f"not weak: {n}" for n in WEAK if n in kinds and kinds[n] not in ("W", "V")]
    faults += [f"internal helper exported: {n}" for n in kinds if HIDDEN.search(n)]
    # The library's exception types keep the C names of their type ids and tables.
    faults += [f"C++ name, not C (define the type with QEL_EXCEPTION_C): {n}" for n in kinds
               if re.search(r"::(__qeltid_\w+|\w+_vt)$", n)]
    faults += [f"takes libc's {n}" for n in LIBC_ONLY if n in kinds]
    faults += [f"not read-only data: {n} is {kinds[n]}" for n in OBJECTS if kinds.get(n, "R") != "R"]
    # Visibility: protected binds the library's own references to its own definition, which a hook
    # must not have.
    dynsyms = subprocess.run([readelf, "-W", "-C", "--dyn-syms", library], check=True, capture_output=True,
                             text=True).stdout
    vis = {}
    for line in dynsyms.splitlines():
        m = re.fullmatch(r"\s*\d+: \S+\s+\S+\s+\S+\s+\S+\s+(\S+)\s+(\S+)\s+(.+)", line)
        if m and m[2] != "UND":
            vis[m[3]] = m[1]
    if vis.get("__libqel_nopreempt") != "PROTECTED":
        faults.append(f"__libqel_nopreempt is {vis.get('__libqel_nopreempt')}, not PROTECTED")
    faults += [f"hook {n} is {vis[n]}" for n in WEAK if n in vis and vis[n] != "DEFAULT"]
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
