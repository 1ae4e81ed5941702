# Termination, resumption and cancellation: what runs, in which order, and the fatal reports.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "
UNHANDLED = ("Propagation failed to find a matching handler.\nPossible cause is a missing try block with appropriate "
             "catch clause for the specified or derived exception type.\nLast exception name or message: %s.\n")


def run(name, stdout):
    return case(name, "exceptions", [name], stdout=stdout)


def fatal(name, stderr, stdout=""):
    return case(name, "exceptions", [name], signal="SIGABRT", stdout=stdout, stderr=stderr)


def tag(text):
    return text + HEAD + "\n{trace}"


CASES = [
    run("complete", "plain try: 0, block ran 1\nbody ran\ncurrent none, handlers none\n"),
    # the search passes a try frame whose clauses do not accept; cleanups of the frames between run
    run("parent_clause", "~raise frame\n~inner body\nanimal clause: dog 1\ncurrent none\n"),
    run("first_wins", "~raise frame\ndog clause\n~raise frame\nroot clause\n"),
    run("nested_in_clause", "~raise frame\n~raise frame\ninner clause: current is inner 1, id 2\n"
                            "after inner: current is outer 1, id 1\ncurrent none\n"),
    # every cleanup runs (the runtime's first copy, the raiser's object, the frames), then the report
    fatal("unhandled", HEAD + (UNHANDLED % "counted") + "{trace}",
          stdout="~counted 5\n~counted 5\n~raise frame\n~main scope\n"),
    # a clause left by a new exception ends its own
    run("clause_left_by_exception", "~counted 1\n~raise frame\n~raise frame\n~counted 1\nrock 2, live counted 0\n"
                                    "current none\n"),
    run("raise_in_destructor", "~raise frame\n~raise frame\ndestructor caught cat 2\n"
                               "after it, current is the unwinding one 1\ndog clause 1\ncurrent none\n"),
    # a rethrown exception outlives the clause it leaves and dies once, with the clause that takes it
    run("rethrow_outer", "~counted 1\n~raise frame\ninner clause\nouter clause 1, live 1\n~counted 1\n"
                         "live 0, current none\n"),
    run("rethrow_inner", "~counted 1\n~raise frame\nsame object 1\nouter clause still has 1, live 1\n~counted 1\n"
                         "live 0, current none\n"),
    fatal("rethrow_uncaught", tag("abort6\n"), stdout="~raise frame\n"),
    run("resume_decline", "inner animal handler declines\nouter dog handler 1\nresumed\nhandlers none\n"),
    run("resume_reraise", "inner handler 1\nouter handler 2\ninner handler resumed\nresumed, handlers as before 1\n"),
    run("resume_unhandled", "caught as termination 3, handlers none\n"),
    run("resume_unwound", "~raise frame\nrock 2, handlers none\n"),
    run("own_default_handlers", "own termination handler for soft 1\nraise returned, current none\n"
                                "own resumption handler for quiet 2\nresumption returned\n"
                                "own handler caught echo 3 again 1\nraise returned, current none\n"),
    run("object_raises", "~raise frame\nfragile clause 1\n~fragile 1 raises\n~raise frame\nrock 1\n"
                         "own handler for fragile 2 returns\n~fragile 2 raises\n~raise frame\n~raise frame\nrock 2\n"
                         "copy of stubborn 3 raises\n~raise frame\n~raise frame\nrock 3\ncurrent none\n"),
    run("replaced_context", "handler in own context 1\nresumed cat 1\n~raise frame\ncaught dog 2, own current is it 1\n"
                            "own context empty 1\n"),
    run("class_bytes", "constant 1\n~raise frame\nnode 1\n"),
    # fails by its time limit when each handler searches for its scope
    case("deep_resumption", "exceptions", ["deep_resumption"], timeout=10,
         stdout="outermost after 100000\nin order 1, handlers none\n"),
    run("virtual_casts", "dog as dog: 1\ndog as animal: 1\ndog as root: 1\nrock as root: 1\ndog as cat: 0\n"
                         "dog as rock: 0\nanimal as dog: 0\ncat as animal: 1\n"
                         "is_parent(animal, dog) 1, is_parent(dog, animal) 0\n"),
    fatal("cast_null", 'Qelvora Assertion error "child" from program "exceptions" in "{*}" at line {num} in file '
                       '"{*}virtual.cc".\n' + HEAD + "\n{trace}"),
    run("foreign", "~body\nc++ caught c++, current none\n~raise frame\nc++ caught int, current is dog 1\n"),
    fatal("catch_all_alone", tag("abort1\n"), stdout="~raise frame\nc++ clause\n"),
    fatal("catch_all_inside", tag("abort1\n"), stdout="~raise frame\nc++ clause\n"),
    fatal("fatal_delete", tag("abort1\n"), stdout="~raise frame\n"),
    fatal("fatal_allocate", tag("abort2\n")),
    fatal("fatal_allocate_wraps", tag("abort2\n")),
    fatal("fatal_cancellation", tag("abort3\n"), stdout="UNWIND ERROR 2 after force unwind\n"),
    fatal("fatal_begin_unwind", tag("abort4\n"), stdout="UNWIND ERROR missing exception in begin unwind\n"),
    fatal("fatal_raise", tag("abort5\n"), stdout="UNWIND ERROR 3 after raise exception\n"),
    run("no_lsd", " no LSD: 8\n"),
    run("try_frame_table", "header ff ff 01 04, action 01\n gone too far: 8\n"),
]

# the same protocol from C, with the type written out as translated code writes it
CASES += [
    case("c_catch", "cabi", ["catch"], stdout="clause 1: plain 7\ndestroy 7\ncurrent none\n"),
    case("c_resume", "cabi", ["resume"], stdout="resumed 9\nclause 1: plain 8\ndestroy 8\ncurrent none\n"),
    case("c_unhandled", "cabi", ["unhandled"], signal="SIGABRT", stdout="destroy 7\n",
         stderr=HEAD + (UNHANDLED % "plain") + "{trace}"),
]

# every thread has its own context
CASES += [
    case("threads", "exception_threads", ["8", "2000"], stdout="8 threads, 2000 rounds each: 0 wrong\n", timeout=120),
]

# a type id per C++ type, and C names where asked for
CASES += [
    case("type_ids", "type_ids", stdout="cache::error: root clause, cache::error\n"
                                        "net::error from the other file: root clause, net::error\n"
                                        "db::error: db clause 3\ntype ids apart 1 1\nC names: legacy 1 1, error 0\n"),
]
