# Start-up seeding and the fatal paths of the utilities.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "
UNHANDLED = ("Propagation failed to find a matching handler.\nPossible cause is a missing try block with appropriate "
             "catch clause for the specified or derived exception type.\nLast exception name or message: %s.\n")

CASES = [
    case("startup_seed", "seeding", stdout="done\n"),
    case("empty_counter_ptr_deref", "utilities", ["deref_empty_counter_ptr"], signal="SIGABRT",
         stderr=HEAD + "Null pointer (0p) dereference.\n{trace}"),
    case("value_fill_too_large", "utilities", ["value_fill_too_large"], signal="SIGABRT",
         stderr='Qelvora Assertion error "tsize <= sizeof(Fill.t)" from program "utilities" in "{*}" at line {num} '
                'in file "{*}stdlib.hh".\n' + HEAD + "\n{trace}"),
    case("counter_data_deleted_while_shared", "utilities", ["counter_data_deleted_while_shared"], signal="SIGABRT",
         stderr='Qelvora Assertion error "0 == this.counter" from program "utilities" in "{*}" at line {num} '
                'in file "{*}memory.hh".\n' + HEAD + "\n{trace}"),
    case("convert_uncaught", "utilities", ["convert_uncaught"], signal="SIGABRT",
         stderr=HEAD + (UNHANDLED % "invalid_argument") + "{trace}"),
]
