# Weak hooks and their replacement, the state after start-up, unbuffered writes.
CASES = [
    case("defaults", "hooks", ["defaults"],
         stdout="lock free 0, links (nil) (nil)\ntry_lock 0, wait_count 0, on_wait 0\n"
                "register 0, unregister 0, selected 1\nthreading 0, poll 0, main returned 0\n"),
    case("nopreempt_bounds", "hooks", ["nopreempt"],
         stdout="disable_interrupts inside\nenable_interrupts inside\npoll_interrupts inside\n"),
    # whatever LANG says, the program runs in the "C" locale: no digit grouping
    case("locale_is_c", "hooks", ["locale"], env={"LANG": "C.UTF-8"}, stdout="C 1234567\n"),
    case("locale_without_lang", "hooks", ["locale"], stdout="C 1234567\n"),
    case("interrupted_write", "hooks", ["interrupted_write"],
         stdout="reader: 4194304 bytes in order\nwriter: interrupted\n"),
    # the formatter's length is reported; what is written stops at the buffer
    case("print_is_cut_at_buffer", "hooks", ["print_long"], stdout="y" * 4095 + "\nreported 5000\n"),
    # a report descriptor that cannot be written ends the process silently
    case("write_on_closed_descriptor", "hooks", ["write_closed"], status=1),
    # a fault while the first report runs: nothing more is printed, the process dies by SIGABRT
    case("fault_inside_report", "nested", [], signal="SIGABRT",
         stderr="Qelvora Runtime error (UNIX pid:{pid}): first report\n"),
    case("program_replaces_hooks", "replaced", [], stdout="threading start-up found write\nmain\n"),
    # the replaced last-frame hook serves the library's own back trace: the start-up frames show
    case("replacement_serves_library", "replaced", ["x"], signal="SIGABRT",
         stdout="threading start-up found write\nmain\n",
         stderr="Qelvora Runtime error (UNIX pid:{pid}): with every frame\n{trace}",
         check=lambda r: None if "main" in r.stderr.split("Stack back trace for:")[1] else "no frame of main"),
    # exit and abort reached from another library's constructor, before the runtime's start-up
    case("exit_before_startup", "early_main", [], env={"QEL_EARLY": "exit"}, status=5),
    case("abort_before_startup", "early_main", [], env={"QEL_EARLY": "abort"}, signal="SIGABRT",
         stderr="Qelvora Runtime error (UNIX pid:{pid}): \n{trace}"),
    case("early_library_normal", "early_main", [], stdout="before the runtime\nmain ran\n"),
]
