# Strings: the bounded comparison's report when the length passes either text.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "

def report(text):
    return HEAD + text + "\n{trace}"

CASES = [
    case("strncmp_too_long", "strings", ["strncmp"], signal="SIGABRT",
         stderr=report("**** Error **** strncpy: maximum length 4 is greater than string lengths 3 or 3.")),
    case("strncmp_cstring_too_long", "strings", ["strncmp_cstring"], signal="SIGABRT",
         stderr=report("**** Error **** strncpy: maximum length 3 is greater than string lengths 2 or 3.")),
    case("repeat_past_int", "strings", ["repeat_past_int"], signal="SIGABRT",
         stderr=report("**** Error **** insufficient heap memory available to allocate 2147483648 elements of 1 bytes.")),
    case("repeat_past_size", "strings", ["repeat_past_size"], signal="SIGABRT",
         stderr=report("**** Error **** insufficient heap memory available to allocate 9223372036854775807 elements of "
                       "3 bytes.")),
    # the string's 3 bytes and the 3 GiB appended
    case("append_past_int", "strings", ["bytes_past_int_append"], signal="SIGABRT",
         stderr=report("**** Error **** insufficient heap memory available to allocate 3221225475 new bytes.")),
    case("construct_past_int", "strings", ["bytes_past_int_construct"], signal="SIGABRT",
         stderr=report("**** Error **** insufficient heap memory available to allocate 3221225472 new bytes.")),
    # the default heap of 1000 bytes extended by the request: 1000 + 2147483647 bytes wanted
    case("heap_past_int", "strings", ["heap_past_int"], signal="SIGABRT",
         stderr=report("**** Error **** insufficient heap memory available to allocate 2147484647 new bytes.")),
]

# Output of strings: separators, empty texts and views, requests.
CASES += [
    case("output_plain", "string_io", ["plain"],
         stdout="abc def\n12\nxy\n\nab bc\nabc\ndef abc\n"),
    case("output_marks", "string_io", ["marks"], stdout="1 : 2\n1:2\n1 ( 2 ) 3\n1 (2) 3\n"),
    case("output_requests", "string_io", ["requests"],
         stdout="  abc | abc   |\n[abc] \"bc\"  'def'\n   ab 0x41 0x42\n abc\n"),
    case("output_huge_request", "string_io", ["huge_request"], stdout="printed 16777216\n"),
]

# Kept string records are freed when their thread ends and at the end of the run.
CASES += [
    case("records_freed", "string_records", stdout="the end\n"),
    case("records_freed_many_keys", "string_records", ["keys"], stdout="the end\n"),
]
