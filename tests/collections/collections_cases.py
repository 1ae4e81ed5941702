# The failed checks of the collections, and a run of them that leaves nothing allocated.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "

def assertion(name, arg, condition, header, message):
    return case(name, "collections", [arg], signal="SIGABRT",
                stderr=f'Qelvora Assertion error "{condition}" from program "collections" in "{{*}}" at line {{num}} '
                       f'in file "{{*}}{header}": {message}\n' + HEAD + "\n{trace}")

def exhausted(name, arg, count, size):
    return case(name, "collections", [arg], signal="SIGABRT",
                stderr=HEAD + f"**** Error **** insufficient heap memory available to allocate {count} elements "
                              f"of {size} bytes.\n{{trace}}")

CASES = [
    assertion("maybe_get_empty", "maybe_get_empty", "this->has_value", "maybe.hh",
              "attempt to get from maybe without value"),
    assertion("result_get_error", "result_get_error", "this->has_value", "result.hh",
              "attempt to get from result without value"),
    assertion("result_get_error_of_value", "result_get_error_of_value", "!this->has_value", "result.hh",
              "attempt to get from result without error"),
    assertion("pop_back_empty", "pop_back_empty", "this->size != 0", "vector.hh",
              "attempt to pop_back from empty vector"),
    # the byte count of twice the size overflows; twice the size overflows; no block is that large
    exhausted("growth_bytes_overflow", "growth_bytes_overflow", 2 * (2**62 - 1), 4),
    exhausted("growth_count_overflow", "growth_count_overflow", 2**64 - 1, 1),
    exhausted("growth_unrepresentable", "growth_unrepresentable", 2 * (2**63 - 1 - 100), 1),
    case("no_leaks", "collections", ["no_leaks"]),
]
