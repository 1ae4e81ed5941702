# The example programs of examples/ (sum.cc, server.cc) on small inputs.
MIXED = "1 2 abc 3\n4x 99999999999999999999 -5\n  0x10"     # no final newline
SKIPPED = 'skipped "abc"\nskipped "x"\nskipped a number too large\n'
SERVER = "port 8080 # the port\nname alpha\ndebug yes\n"

CASES = [
    # sum: reads to the end, skips the fields that are no number
    case("sum_file", "example_sum", ["n.txt"], files={"n.txt": MIXED},
         stdout="6 numbers, sum 21, 3 fields skipped\n", stderr=SKIPPED),
    case("sum_stdin", "example_sum", stdin=MIXED, stdout="6 numbers, sum 21, 3 fields skipped\n", stderr=SKIPPED),
    case("sum_empty", "example_sum", stdin="", stdout="0 numbers, sum 0, 0 fields skipped\n"),
    case("sum_only_bad", "example_sum", stdin="x\n", stdout="0 numbers, sum 0, 1 fields skipped\n",
         stderr='skipped "x"\n'),
    # a sign the scan took is gone: of "-x" only "x" is skipped
    case("sum_sign", "example_sum", stdin="1 -x 2\n", stdout="2 numbers, sum 3, 1 fields skipped\n",
         stderr='skipped "x"\n'),
    # the input ends after a sign the scan took: nothing is left to skip
    case("sum_sign_at_end", "example_sum", stdin="1 -\n", stdout="1 numbers, sum 1, 1 fields skipped\n"),
    case("sum_missing_file", "example_sum", ["none.txt"], stderr="sum: cannot open none.txt\n", status=1),
    # server: the configuration exceptions, each caught
    case("server", "example_server", ["s.conf"], files={"s.conf": SERVER}, stdout="port 8080, name alpha, debug on\n"),
    case("server_long_key", "example_server", ["s.conf"], files={"s.conf": "k" * 64 + " 1\n" + SERVER},
         stderr="s.conf: a key or a value is too long\n", status=1),
    case("server_long_value", "example_server", ["s.conf"], files={"s.conf": "name " + "v" * 256 + "\n" + SERVER},
         stderr="s.conf: a key or a value is too long\n", status=1),
    case("server_missing", "example_server", ["s.conf"], files={"s.conf": "port 1\n"},
         stderr="The config file is missing 2 entries.\n", status=1),
    case("server_invalid", "example_server", ["s.conf"], files={"s.conf": "port 0\n"},
         stderr="Config entry port could not be validated. It has value 0.\n", status=1),
    case("server_no_file", "example_server", ["none.conf"], stderr="cannot open none.conf\n", status=1),
]
