# The buffer streams' fatal reports: their own texts straight on descriptor 2, then the abort.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "
TRUNCATED = "I/O error: ostrstream truncated write, buffer too small.\n"

def aborted(text):
    # the text, then the runtime-error header of abort() with no message
    return text + HEAD + "\n{trace}"

CASES = [
    case("tenth_byte", "strstreams", ["tenth_byte"], signal="SIGABRT", stdout="123456789", stderr=aborted(TRUNCATED)),
    case("zero_size", "strstreams", ["zero_size"], signal="SIGABRT", stderr=aborted(TRUNCATED)),
    case("newline_past_the_end", "strstreams", ["newline_past_the_end"], signal="SIGABRT", stderr=aborted(TRUNCATED)),
    case("invalid_write", "strstreams", ["invalid_write"], signal="SIGABRT",
         stderr=aborted("I/O error: ostrstream invalid write.\n")),
    case("short_write", "strstreams", ["short_write"], signal="SIGABRT",
         stderr=aborted("I/O error: ostrstream write error.\n")),
    case("read_past_the_end", "strstreams", ["read_past_the_end"], signal="SIGABRT", stdout="1 2\n",
         stderr="I/O error: invalid read\n" + HEAD + "\n{trace}"),
    case("read_lines_past_the_end", "strstreams", ["read_lines_past_the_end"], signal="SIGABRT", stdout="1 2\n",
         stderr="I/O error: invalid read\n" + HEAD + "\n{trace}"),
]
