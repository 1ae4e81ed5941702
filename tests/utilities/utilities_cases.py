# Start-up seeding and the fatal paths of the utilities.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "

CASES = [
    case("startup_seed", "seeding", stdout="done\n"),
    case("empty_counter_ptr_deref", "utilities", ["deref_empty_counter_ptr"], signal="SIGABRT",
         stderr=HEAD + "Null pointer (0p) dereference.\n{trace}"),
]
