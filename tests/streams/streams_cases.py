# The standard streams and file streams seen from outside: exit statuses, fatal reports, retries.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "

def fatal(text):
    # a fatal report on the abort stream: the text, then the runtime-error header with no message
    return text + "\n" + HEAD + "\n{trace}"

CASES = [
    case("exit_stream", "streams", ["exit_stream"], status=1, stderr="leaving with 1\n"),
    case("exit_stream_nl_off", "streams", ["exit_stream_nl_off"], status=1, stderr="no newline"),
    case("exit_stream_nl_last", "streams", ["exit_stream_nl_last"], stdout="still running\n", stderr="line\n"),
    case("abort_stream", "streams", ["abort_stream"], signal="SIGABRT", stderr=fatal("fatal:7")),
    case("other_stderr_stream", "streams", ["other_stderr_stream"], stdout="still running\n", stderr="not the end\n"),
    case("own_separator_state", "streams", ["own_separator_state"], stdout="12\n 3\n4\n", stderr="e 5\nf\n"),
    case("open_unhandled", "streams", ["open_unhandled"], signal="SIGABRT",
         stderr=HEAD + "Propagation failed to find a matching handler.\nPossible cause is a missing try block with "
                "appropriate catch clause for the specified or derived exception type.\nLast exception name or "
                "message: open_failure.\n{trace}"),
    case("standard_input", "streams", ["standard_input"], stdin="12 34\n", stdout="12 34 false true true\n"),
    case("input_statement", "streams", ["input_statement"], stdin=" 0x1F 2.5\ntrue\n--12 x3",
         stdout="31 2.5 true 340282366920938463463374607431768211444\n", signal="SIGABRT",
         stderr=HEAD + "Propagation failed to find a matching handler.\nPossible cause is a missing try block with "
                "appropriate catch clause for the specified or derived exception type.\nLast exception name or "
                "message: missing_data.\n{trace}"),
    case("width_one", "streams", ["width_one"], stdin="abc", stdout="resumed\n", signal="SIGABRT",
         stderr='Qelvora Assertion error "rwd > 0" from program "streams" in "{*}" at line {num} in file '
                '"{*}istream_manip.cc".\n' + HEAD + "\n{trace}"),
    case("unbounded_read", "streams", ["unbounded_read"], stdin="abc", signal="SIGABRT",
         stderr='Qelvora Assertion error "ignore" from program "streams" in "{*}" at line {num} in file '
                '"{*}istream_manip.cc": a C-string read that stores needs its buffer\'s size as its width\n'
                + HEAD + "\n{trace}"),
    case("null_separator", "streams", ["null_separator"], signal="SIGABRT",
         stderr='Qelvora Assertion error "s" from program "streams" in "{*}" at line {num} in file "{*}fstream.cc".\n'
                + HEAD + "\n{trace}"),
    case("close_standard", "streams", ["close_standard"], stdout="still writable\n"),
    case("closed_write", "streams", ["closed_write"], signal="SIGABRT", stderr=fatal("I/O error: write on a closed stream")),
    case("invalid_write", "streams", ["invalid_write"], signal="SIGABRT", stderr=fatal("I/O error: invalid write")),
    case("closed_read", "streams", ["closed_read"], signal="SIGABRT", stderr=fatal("I/O error: read on a closed stream")),
    case("invalid_read", "streams", ["invalid_read"], signal="SIGABRT", stderr=fatal("I/O error: invalid read")),
    case("ungetc_failed", "streams", ["ungetc_failed"], signal="SIGABRT",
         stderr=fatal("I/O error: attempt ungetc I/O on failed stream")),
    case("abort_stream_broken", "streams", ["abort_stream_broken"], signal="SIGABRT", stdout="1\n",
         stderr=HEAD + "I/O error: invalid write\n{trace}"),
    case("fmt_interrupted", "streams", ["fmt_interrupted"],
         stdout="read through after retries healthy bracketed\n"),
    case("fmt_interrupted_buffered", "streams", ["fmt_interrupted_buffered"],
         stdout="kept " + "x" * 254 + " | retries healthy\n"),
    case("nl_interrupted", "streams", ["nl_interrupted"], stdout="all text after retries healthy bracketed\n"),
    case("overflow_interrupted", "streams", ["overflow_interrupted"], stdout="all text after retries healthy bracketed\n"),
    case("close_interrupted", "streams", ["close_interrupted"], stdout="kept after retries closed\n"),
    case("nl_fails", "streams", ["nl_fails"], signal="SIGABRT", stderr=fatal("I/O error: invalid write")),
    case("threaded_write", "streams", ["threaded_write"], stdout="aB w waited\n"),
    # the reader's line comes first: the writer prints its own after the reader has ended
    case("large_items_pipe", "streams", ["large_items_pipe"],
         stdout="received 22020099 of 22020099 bytes exactly\nhealthy interrupted\n"),
    case("large_items_socket", "streams", ["large_items_socket"],
         stdout="received 22020099 of 22020099 bytes exactly\nhealthy interrupted\n"),
    case("exit_unwritten_full", "streams", ["exit_unwritten_full"], signal="SIGABRT",
         stderr=fatal("I/O error: invalid write")),
    case("exit_unwritten_pipe", "streams", ["exit_unwritten_pipe"], signal="SIGABRT",
         stderr=fatal("I/O error: invalid write")),
    case("exit_closed_quiet", "streams", ["exit_closed_quiet"]),
    case("exit_fclosed_quiet", "streams", ["exit_fclosed_quiet"], stdout="written\n"),
    case("fmt_spinning", "streams", ["fmt_spinning"], signal="SIGABRT",
         stderr=HEAD + "ofstream fmt EINTR spinning exceeded\n{trace}"),
    case("fmt_spinning_libc", "streams", ["fmt_spinning_libc"], signal="SIGABRT",
         stderr=HEAD + "ofstream fmt EINTR spinning exceeded\n{trace}"),
    case("interrupted_buffered_libc", "streams", ["interrupted_buffered_libc"], signal="SIGABRT",
         stderr=fatal("I/O error: invalid write")),
    case("ofstream_open_spinning", "streams", ["ofstream_open_spinning"], signal="SIGABRT",
         stderr=HEAD + "ofstream open EINTR spinning exceeded\n{trace}"),
    case("ifstream_open_spinning", "streams", ["ifstream_open_spinning"], signal="SIGABRT",
         stderr=HEAD + "ifstream open EINTR spinning exceeded\n{trace}"),
]
