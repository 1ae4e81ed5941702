# Fatal reports: the runtime-error header, the newline rule, back traces, signal reports.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "
SEGV = ("Segment fault at memory location {ptr}.\nPossible cause is reading outside the address space or "
        "writing to a protected area within the address space with an invalid pointer or subscript.\n")

def report(text):
    return HEAD + text + "{trace}"

CASES = [
    case("abort_plain", "fatal", ["abort"], signal="SIGABRT", stderr=report("\n")),
    case("format_without_newline", "fatal", ["abort_fmt"], signal="SIGABRT", stderr=report("value 42\n")),
    case("format_with_newline", "fatal", ["abort_fmt_nl"], signal="SIGABRT", stderr=report("value 42\n")),
    # the rule looks at the format text, so a message ending in a newline gets a second one
    case("message_with_newline", "fatal", ["abort_s_nl"], signal="SIGABRT", stderr=report("text\n\n")),
    case("empty_format", "fatal", ["abort_empty_fmt"], signal="SIGABRT", stderr=report("\n")),
    case("long_message_is_cut", "fatal", ["abort_long"], signal="SIGABRT", stderr=report("x" * 1023 + "\n")),
    # frames are numbered from (0) after the skipped ones; the program's functions are named
    case("back_trace_frames", "fatal", ["abort_frames"], signal="SIGABRT",
         stderr=HEAD + "deep\nStack back trace for: {*}libqel.so.1\n(0) {*}\n(1) {*}\n"
                "(2) {*}fatal : inner_frame + 0x{*}\n(3) {*}fatal : outer_frame + 0x{*}  [0x{*}]\n{...}"),
    case("cabi_abort", "fatal", ["cabi_abort"], signal="SIGABRT", stderr=report("plain caller\n")),
    # the header is out, then the assertion on the format, then silence
    case("null_format", "fatal", ["abort_null_fmt"], signal="SIGABRT",
         stderr=HEAD + 'Qelvora Assertion error "fmt" from program "fatal" in "{*}" at line {num} in file "{*}interpose.cc".\n'),
    case("assert", "fatal", ["assert"], signal="SIGABRT",
         stderr='Qelvora Assertion error "argc == 99" from program "fatal" in "int main(int, char**)" at line {num} '
                'in file "{*}fatal.cc".\n' + report("\n")),
    case("assertf", "fatal", ["assertf"], signal="SIGABRT",
         stderr='Qelvora Assertion error "argc == 99" from program "fatal" in "int main(int, char**)" at line {num} '
                'in file "{*}fatal.cc": argc is 2\n' + report("\n")),
    case("warnf_continues", "fatal", ["warnf"], stdout="still running\n",
         stderr='Qelvora Assertion warning "argc == 99" from program "fatal" in "int main(int, char**)" at line {num} '
                'in file "{*}fatal.cc": argc is 2\n'),
    case("exit_formatted", "fatal", ["exit_fmt"], status=7, stdout="shutdown ran\n", stderr="leaving with 7"),
    case("exit_plain", "fatal", ["exit"], status=3, stdout="shutdown ran\n", stderr=""),
    case("segv_null", "fatal", ["segv_null"], signal="SIGABRT", stderr=report("Null pointer (0p) dereference.\n")),
    case("segv_small_address", "fatal", ["segv_small"], signal="SIGABRT", stderr=report(SEGV.replace("{ptr}", "0x8"))),
    case("stack_overflow", "fatal", ["stack_overflow"], signal="SIGABRT", stderr=report(SEGV)),
    case("sigbus", "fatal", ["sigbus"], signal="SIGABRT", stderr=report(SEGV.replace("Segment fault", "Bus error"))),
    case("sigill", "fatal", ["sigill"], signal="SIGABRT",
         stderr=report("Executing illegal instruction at location {ptr}.\nPossible cause is stack corruption.\n")),
] + [
    case(f"fpe_{code}", "fatal", ["fpe", code], signal="SIGABRT",
         stderr=report(f"Computation error {text} at location 0x1234.\n"))
    for code, text in [("INTDIV", "divide by zero"), ("FLTDIV", "divide by zero"), ("FLTOVF", "overflow"),
                       ("FLTUND", "underflow"), ("FLTRES", "inexact result"), ("FLTINV", "invalid operation"),
                       ("INTOVF", "unknown"), ("FLTSUB", "unknown")]
] + [
    case(f"signal_{sig}", "fatal", ["raise", sig], signal="SIGABRT",
         stderr=report(f"Application interrupted by signal: {text}.\n"))
    for sig, text in [("INT", "Interrupt"), ("TERM", "Terminated"), ("HUP", "Hangup"), ("QUIT", "Quit")]
] + [
    # the termination handlers are reset on entry, so a second such signal inside a report kills at once
    case("handlers_installed", "fatal", ["handlers"], stdout="".join(
        f"{sig}: onstack{extra} blocks SEGV BUS ILL FPE TERM INT HUP ALRM USR1\n"
        for sig, extra in [("SEGV", ""), ("BUS", ""), ("ILL", ""), ("FPE", ""), ("TERM", " resethand"),
                           ("INT", " resethand"), ("HUP", " resethand"), ("QUIT", " resethand"),
                           ("ABRT", " resethand")]) + "alternate stack 65536 bytes, flags 0\n"),
] + ([
    case("fpe_integer_division", "fatal", ["fpe_real"], signal="SIGABRT",
         stderr=report("Computation error divide by zero at location {ptr}.\n")),
] if ARCH == "x86_64" else [])
