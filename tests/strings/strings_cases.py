# Strings: the bounded comparison's report when the length passes either text.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "

def report(text):
    return HEAD + text + "\n{trace}"

CASES = [
    case("strncmp_too_long", "strings", ["strncmp"], signal="SIGABRT",
         stderr=report("**** Error **** strncpy: maximum length 4 is greater than string lengths 3 or 3.")),
    case("strncmp_cstring_too_long", "strings", ["strncmp_cstring"], signal="SIGABRT",
         stderr=report("**** Error **** strncpy: maximum length 3 is greater than string lengths 2 or 3.")),
]
