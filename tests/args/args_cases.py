# Command-line parsing and the usage text: QEL_ARGS names the program's option table (args.cc).
# args_N differ in the program's argument symbols; args_nopie is args_2 built as a non-PIE program.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "


def usage(prog, rows, synopsis="[file...]"):
    return "Usage:\n  {*}" + prog + " " + synopsis + "\n" + "".join(rows)


def table(name, args, prog="args_2", **kw):
    return dict(prog=prog, args=args, env={"QEL_ARGS": name}, **kw)


def report(verbose=0, quiet=1, count=-1, text="unset"):
    return f"verbose {verbose} quiet {quiet} count {count} text {text}\n"


HELP_ROW = "  -h, --help      print this help message\n"
DEMO = ["  -v, --verbose   print more\n",
        "  -n, --count     number of items\n",
        " " * 15 + "   must be positive\n",
        HELP_ROW]
LAYOUT = ["  -v, --verbose   print more\n",
          "  -x  \n",                                    # neither a long name nor a help text
          "  -y              short only\n",              # the help stays in line
          "      --long      long only\n",
          "      --empty  \n",
          "  -b, --blank     a\n", " " * 18 + "\n", " " * 15 + "   b\n",   # an empty line: width + 11 blanks
          "  -e, --end       final newline\n",            # a final newline adds nothing
          "  -w, --wide      a help text far longer than any terminal is wide, which a pipe never cuts\n",
          HELP_ROW]
NARROW_PIPE = ["  -v, --verbosity   abcdefghijklmnopqrstuvwxyz0123456789\n",
               "  -q, --quiet       ab cd\n", " " * 17 + "   the rest of it is long\n",
               "  -h, --help        print this help message\n"]
# 40 columns and width 9: help pieces of 20 characters, cut inside a word, blanks kept
NARROW_40 = ["  -v, --verbosity   abcdefghijklmnopqrst\n", " " * 17 + "   uvwxyz0123456789\n",
             "  -q, --quiet       ab cd\n", " " * 17 + "   the rest of it is lo\n", " " * 17 + "   ng\n",
             "  -h, --help        print this help message\n"]
LONG = "a-long-option-name-that-fills-the-terminal"
# width 42 leaves no room on 40 columns: pieces of 40, and the help row padded to 42 all the same
WIDE_40 = [f"  -l, --{LONG}   0123456789012345678901234567890123456789\n", " " * 50 + "   ABCD\n",
           "  -h, --" + "help".ljust(42) + "   print this help message\n"]
CODES = ["  -v            flag\n", "      --count   a number\n", "  -h, --help    print this help message\n"]
SYNOPSIS_ROWS = ["  -v, --verbose   print more\n", HELP_ROW]


def diagnostic(text, rows=DEMO):
    return "{*}args_2: " + text + "\n" + usage("args_2", rows)


def fatal(text):
    return HEAD + text + "\n{trace}"


CASES = [
    # the usage text, on stdout for a help request
    case("help_short", **table("demo", ["-h"], stdout=usage("args_2", DEMO))),
    case("help_long", **table("demo", ["-n", "1", "--help", "-n", "x"], stdout=usage("args_2", DEMO))),
    case("layout", **table("layout", ["-h"], stdout=usage("args_2", LAYOUT))),
    case("pipe_never_cuts", **table("narrow", ["-h"], stdout=usage("args_2", NARROW_PIPE))),
    case("terminal_40_columns", **table("narrow", ["-h"], tty=40, stdout=usage("args_2", NARROW_40))),
    case("terminal_too_narrow", **table("wide", ["-h"], tty=40, stdout=usage("args_2", WIDE_40))),
    # a terminal that reports no columns counts as none
    case("terminal_0_columns", **table("narrow", ["--help"], tty=0, stdout=usage("args_2", NARROW_PIPE))),

    # scans
    case("options_and_operands", **table("demo", ["-v", "-n", "3", "a", "b"],
                                         stdout=report(verbose=1, count=3) + "left at 4 of 6: a b\n")),
    case("operands_moved_behind", **table("demo", ["a", "-n5", "b", "--verbose"],
                                          stdout=report(verbose=1, count=5) + "left at 3 of 5: a b\n")),
    case("no_operands", **table("demo", ["-v"], stdout=report(verbose=1) + "left at 2 of 2:\n")),
    case("no_left_wanted", **table("noleft", ["-n", "4", "x"], stdout=report(count=4))),
    case("long_only_code", **table("codes", ["-v", "a", "--count=3", "b"],
                                   stdout="val 118 119\n" + report(verbose=1, count=3) + "left at 3 of 5: a b\n")),
    # every form of an argument, and callbacks in command-line order (the last value stays)
    case("argument_texts", **table("texts", ["-x5", "-x", "5", "-x=5", "-x=", "--text==5", "--text", "7",
                                             "-n", "1", "-n", "2", "f1", "--", "-v"],
                                   stdout="text [5]\n" * 3 + "text []\ntext [5]\ntext [7]\n" +
                                   report(count=2, text="7") + "left at 14 of 16: f1 -v\n")),
    # -h is always the help; --help is the program's own option when it has one
    # the bytes 0xe9 and 0xb5 (given as surrogate escapes, which reach the program as those bytes)
    case("short_names_above_127", **table("byte", ["-\udce9", "-\udcb5", "12", "x"],
                                          stdout=report(verbose=1, count=12) + "left at 4 of 5: x\n")),
    case("program_help_option", **table("help", ["--help"], stdout=report(quiet=0) + "left at 2 of 2:\n")),
    case("builtin_h_wins", **table("help", ["-h"], stdout=usage("args_2", [
        "  -h           never set\n", "      --help   mine\n", "  -h, --help   print this help message\n"]))),
    case("empty_table_help", **table("empty", ["--help"], stdout=usage("args_2", ["  -h, --help   print this help message\n"]))),
    case("empty_table_operands", **table("empty", ["a"], stdout=report() + "left at 1 of 2: a\n")),

    # command-line errors: the platform's diagnostic, then the usage text on stderr
    case("unknown_option", **table("demo", ["-x"], status=1, stderr=diagnostic("invalid option -- 'x'"))),
    case("unknown_long_option", **table("demo", ["--nope"], status=1, stderr=diagnostic("unrecognized option '--nope'"))),
    case("missing_argument", **table("demo", ["-n"], status=1, stderr=diagnostic("option requires an argument -- 'n'"))),
    case("flag_given_argument", **table("demo", ["--verbose=1"], status=1,
                                        stderr=diagnostic("option '--verbose' doesn't allow an argument"))),
    case("empty_table_rejects", **table("empty", ["-v"], status=1, stderr=diagnostic(
        "invalid option -- 'v'", ["  -h, --help   print this help message\n"]))),
    case("rejected_value", **table("demo", ["-v", "-n", "x"], status=1,
                                   stderr="Argument 'x' for option n could not be parsed\n\n" + usage("args_2", DEMO))),
    case("rejected_long_only", **table("codes", ["--count", "=x"], status=1,
                                       stderr="Argument 'x' for option w could not be parsed\n\n" + usage("args_2", CODES))),

    # inconsistent tables abort
    case("duplicate_short", **table("dupshort", [], signal="SIGABRT",
                                    stderr=fatal("Parse Args error: two options have short name 'a' (0 & 2)"))),
    case("duplicate_long", **table("duplong", [], signal="SIGABRT",
                                   stderr=fatal("Parse Args error: two options have long name 'two' (1 & 4)"))),
    case("short_name_of_the_option_string", **table("badshort", [], signal="SIGABRT", stderr=fatal(
        "Parse Args error: option 1 has short name ':', which cannot name an option"))),
    case("long_name_with_equals", **table("badlong", [], signal="SIGABRT", stderr=fatal(
        "Parse Args error: option 0 has long name 'x=y', which cannot hold '='"))),
    case("short_only_without_its_code", **table("badval", ["-a1"], signal="SIGABRT", stderr=fatal("Internal parse arg error"))),

    # flags are told by address in a non-PIE program too
    case("nopie_flags", **table("demo", ["-v", "f", "--verbose", "-n", "1"], prog="args_nopie",
                                stdout=report(verbose=1, count=1) + "left at 5 of 6: f\n")),

    # the forms over the program's own arguments
    case("program_arguments", **table("program", ["-v", "-n", "2", "f"],
                                      stdout=report(verbose=1, count=2) + "left at 4 of 5: f\n")),
] + [
    # without a usable pair nothing is scanned, and left is an empty list of the library's own
    case(f"program_arguments_{prog}", **table("program", ["-h", "-n", "2"], prog=prog,
                                             stdout=report() + "left elsewhere:\nleft is an empty list\n"))
    for prog in ["args_0", "args_1", "args_3"]
] + [
    case(f"usage_{form}_{source}_{dest}_{prog}",
         **table(f"usage-{form}-{source}-{dest}", ["x"], prog=prog, status=1 if dest == "error" else 0,
                 **{"stderr" if dest == "error" else "stdout": usage(prog, SYNOPSIS_ROWS, "synopsis")}))
    for form in ["array", "pointer"] for source in ["argv", "program"] for dest in ["error", "out"]
    for prog in (["args_2", "args_0", "args_3"] if source == "program" else ["args_2"])
]
