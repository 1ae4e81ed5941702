# Configuration files through the tabular reader and parse_config (config.cc).  Every case that
# ends normally also shows that the list, its texts and the reader's stream were released: main
# returns, so storage still allocated would add the heap's unfreed-storage warning to stderr, and a
# text freed twice would end the run with the allocator's report.
BASIC = ("# a comment line\n\n"
         "port 8080 # the server port\n"
         "name\n"                         # the value is the next word, on the next line
         "alpha rest ignored\n"
         "#port 1\n"                      # a key word with '#' comments out its line
         "\t colour   #ff0000\n"          # a '#' in a value is data
         "last value")                    # no final newline
K63, K64 = "k" * 63, "k" * 64
V255, V256 = "v" * 255, "v" * 256
TEN = "".join(f"key{i} {i}\n" for i in range(10))
PROPAGATION = ("Qelvora Runtime error (UNIX pid:{pid}): Propagation failed to find a matching handler.\n"
               "Possible cause is a missing try block with appropriate catch clause for the specified or derived "
               "exception type.\nLast exception name or message: Parse_Failure.\n{trace}")


def read(name, text, out, capacity=None, **kw):
    return case(name, "config", ["read", "c.conf"] + ([str(capacity)] if capacity is not None else []),
                files={"c.conf": text}, stdout=out, **kw)


def entries(name, text, out, err="", n=2, **kw):
    return case(name, "config", ["entries", "c.conf", str(n)], files={"c.conf": text}, stdout=out, stderr=err, **kw)


def pairs(*kv):
    return "".join(f"[{k}] [{v}]\n" for k, v in kv)


def variables(port=-1, name="unset", debug=0):
    return f"port {port} name {name} debug {debug}\n"


CASES = [
    # the reader
    read("format", BASIC, pairs(("port", "8080"), ("name", "alpha"), ("colour", "#ff0000"), ("last", "value"))
         + "size 4 max 4\n"),
    read("empty_file", "", "size 0 max 4\n"),
    read("only_comments", "# one\n\n   # two words\n\n", "size 0 max 4\n"),
    read("key_without_value_at_end", "a 1\nlonely\n", pairs(("a", "1")) + "size 1 max 4\n"),
    read("duplicate_keys_in_order", "a 1\nb 2\na 3\n", pairs(("a", "1"), ("b", "2"), ("a", "3")) + "size 3 max 4\n"),
    # a comment word of any length is a comment
    read("banner_comment", "#" * 100 + "\n#" + "-" * 200 + " more\na 1\n", pairs(("a", "1")) + "size 1 max 4\n"),
    read("longest_key_and_value", f"{K63} {V255}\n", pairs((K63, V255)) + "size 1 max 4\n"),
    read("key_too_long", f"a 1\n{K64} v\n", "cstring_length\n"),
    read("value_too_long", f"a 1\nk {V256}\n", "cstring_length\n"),
    # capacities 3, 6, 12 from a first guess of 3; 1, 2, 4, 8, 16 from 0
    read("growth_from_capacity", TEN, pairs(*[(f"key{i}", str(i)) for i in range(10)]) + "size 10 max 12\n", capacity=3),
    read("growth_from_zero", TEN, pairs(*[(f"key{i}", str(i)) for i in range(10)]) + "size 10 max 16\n", capacity=0),
    case("missing_file", "config", ["read", "none.conf"], stdout="open_failure, stream null\n"),
] + [
    # a first capacity no block can hold ends the run as the allocator's exhaustion does, at once
    read(f"impossible_capacity_{cap}", "a 1\n", "", capacity=cap, signal="SIGABRT",
         stderr="Qelvora Runtime error (UNIX pid:{pid}): **** Error **** insufficient heap memory available to "
                f"allocate {cap} elements of 16 bytes.\n{{trace}}")
    for cap in (2 ** 60, 2 ** 63, 2 ** 64 - 1)
] + [

    # parse_config: port (int, is_positive), name (the program's own copy), debug (yes or no)
    entries("all_found", "name alpha\nport 8080\n", variables(8080, "alpha")),
    entries("three_entries", "debug y\nname alpha\nport 1\n", variables(1, "alpha", 1), n=3),
    entries("validation_fails", "name alpha\nport 0\n", "Validation_Failure [port] [0]\n" + variables(0, "alpha"),
            "Config entry port could not be validated. It has value 0.\n"),
    entries("parse_fails", "name alpha\nport 80x\nname beta\n", "Parse_Failure [port] [80x]\n" + variables(-1, "alpha"),
            "Config entry port could not be parsed. It has value 80x.\n"),
    entries("missing_one", "port 1\n", "Missing_Config_Entries 1\n" + variables(1), "The config file is missing 1 entry.\n"),
    entries("missing_all", "other 1\n", "Missing_Config_Entries 3\n" + variables(), "The config file is missing 3 entries.\n",
            n=3),
    entries("later_pair_wins", "port 1\nport 2\nname alpha\n", variables(2, "alpha")),
    entries("stops_when_all_found", "port 1\nname alpha\nport 2\n", variables(1, "alpha")),
    entries("repeated_key_counts_once", "port 1\nport 2\n", "Missing_Config_Entries 1\n" + variables(2),
            "The config file is missing 1 entry.\n"),
    entries("keys_are_case_sensitive", "Port 1\nname alpha\n", "Missing_Config_Entries 1\n" + variables(-1, "alpha"),
            "The config file is missing 1 entry.\n"),
    entries("no_entries", "port 1\n", variables(), n=0),
    case("no_entries_missing_file", "config", ["entries", "none.conf", "0"],
         stdout="open_failure, stream null\n" + variables()),
    entries("word_too_long", f"name alpha\n{K64} 1\n", "cstring_length\n" + variables(), n=2),
    case("own_parser", "config", ["own"], stdout="port 1 name beta\nValidation_Failure [port] [-7]\nport -7 name gamma\n",
         stderr="Config entry port could not be validated. It has value -7.\n"),
    case("unhandled", "config", ["unhandled", "c.conf"], files={"c.conf": "port x\n"}, signal="SIGABRT",
         stderr=PROPAGATION),

    # the printers, and the type names of the exceptions' tables
    case("printers", "config", ["printers"],
         stdout="caught Missing_Config_Entries\ncaught Parse_Failure\ncaught Validation_Failure\n",
         stderr="The config file is missing 0 entries.\nThe config file is missing 1 entry.\n"
                "The config file is missing 3 entries.\nConfig entry key could not be parsed. It has value .\n"
                "Config entry port could not be validated. It has value -5.\n"),
]
