# The cache topology read at start-up, against fake sysfs trees of real machines' layouts and of
# broken ones.  Each tree is bound in place of /sys/devices/system/cpu.
import os
import re

CPU = "/sys/devices/system/cpu"
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "


def tree(online, caches, extra=None, drop=()):
    """Files of a fake cpu folder: online is the online file's text; caches maps a processor to its
    cache index folders in index order, each (type, level, shared-cpu list)."""
    files = {"cpu/online": online}
    for cpu, indexes in caches.items():
        files[f"cpu/cpu{cpu}/cache/uevent"] = ""
        for i, (kind, level, shared) in enumerate(indexes):
            d = f"cpu/cpu{cpu}/cache/index{i}/"
            files[d + "type"] = kind + "\n"
            files[d + "level"] = f"{level}\n"
            files[d + "shared_cpu_list"] = shared + "\n"
    files = {k: v for k, v in files.items() if not k.startswith(tuple(drop))}
    files.update(extra or {})
    return files


def x86(l1, l2, l3):
    """The usual four indexes: L1 data, L1 instruction, L2, L3."""
    return [("Data", 1, l1), ("Instruction", 1, l1), ("Unified", 2, l2), ("Unified", 3, l3)]


def clist(cpus):
    """A processor list as Linux writes it: runs of three or more become ranges."""
    cpus, out, i = sorted(cpus), [], 0
    while i < len(cpus):
        j = i
        while j + 1 < len(cpus) and cpus[j + 1] == cpus[j] + 1:
            j += 1
        out.append(f"{cpus[i]}-{cpus[j]}" if j - i >= 2 else ",".join(map(str, cpus[i:j + 1])))
        i = j + 1
    return ",".join(out)


def machine(groups, online=None):
    """A tree where each group of processors shares one L3 and each processor has private L1/L2."""
    cpus = sorted(c for g in groups for c in g)
    llc = {c: clist(g) for g in groups for c in g}
    return tree((online or clist(cpus)) + "\n", {c: x86(str(c), str(c), llc[c]) for c in cpus})


ENTRY = re.compile(r"(\d+): self (\d+) start (\d+) count (\d+) cache (\d+)")


def parse(out):
    lines = out.splitlines()
    m = re.fullmatch(r"hthrd_count (\d+) llc_count (\d+)", lines[0])
    entries = {}
    for line in lines[1:]:
        e = ENTRY.fullmatch(line)
        if not e:
            return None, None, None
        entries[int(e[1])] = tuple(map(int, e.groups()[1:]))
    return int(m[1]), int(m[2]), entries


def consistent(hthrd, llcs, entries):
    """Entries of one cache agree on start and count, and their self numbers fill [start, start+count)."""
    if len(entries) != hthrd:
        return f"{len(entries)} entries for hthrd_count {hthrd}"
    groups = {}
    for cpu, (self, start, count, cache) in entries.items():
        if count == 0:
            continue   # an offline processor
        groups.setdefault((start, count, cache), []).append(self)
    if llcs and sorted(k[2] for k in groups) != list(range(llcs)):
        return f"group indexes {sorted(k[2] for k in groups)} for llc_count {llcs}"
    selves = []
    for (start, count, cache), members in groups.items():
        if llcs and sorted(members) != list(range(start, start + count)):
            return f"group {cache} numbers {sorted(members)}, not {start} to {start + count - 1}"
        selves += members
    if sorted(selves) != list(range(len(selves))):
        return f"self numbers {sorted(selves)}"
    return None


def expect(hthrd, llcs, groups):
    """Checks the output: hthrd_count, llc_count, and for each processor (start, count, cache), or
    None for an offline one; self numbers are free within the group (the sort is not stable)."""
    def check(out):
        got_hthrd, got_llcs, entries = parse(out)
        if entries is None:
            return f"unreadable output:\n{out}"
        if (got_hthrd, got_llcs) != (hthrd, llcs):
            return f"hthrd_count {got_hthrd} llc_count {got_llcs}, expected {hthrd} {llcs}"
        for cpu, want in groups.items():
            got = entries.get(cpu)
            if want is None and got != (0, 0, 0, 0):
                return f"offline processor {cpu} has entry {got}"
            if want is not None and (got is None or got[1:] != want):
                return f"processor {cpu}: {got}, expected start, count, cache {want}"
        return consistent(hthrd, llcs, entries)
    return check


def layout(name, files, hthrd, llcs, groups):
    return case(name, "topology", files=files, bind={CPU: "cpu"}, stdout=expect(hthrd, llcs, groups))


def failure(name, files, cond, msg=None, only=None):
    text = f'Qelvora Assertion error "{cond}" from program "topology" in "{{*}}" at line {{num}} in file "{{*}}cpu.cc"'
    text += f": {msg}\n" if msg is not None else ".\n"
    return case(name, "topology", files=files, bind={CPU: "cpu"}, signal="SIGABRT",
                stderr=text + HEAD + "\n{trace}")


def this_machine(out):
    """The real machine: the same answer as its own sysfs gives."""
    hthrd, llcs, entries = parse(out)
    if entries is None:
        return f"unreadable output:\n{out}"
    online = set()
    for item in open(f"{CPU}/online").read().strip().split(","):
        lo, _, hi = item.partition("-")
        online.update(range(int(lo), int(hi or lo) + 1))
    if hthrd != max(online) + 1:
        return f"hthrd_count {hthrd} for online processors {sorted(online)}"
    lists = set()
    for c in online:
        base = f"{CPU}/cpu{c}/cache"
        best = None
        for d in os.listdir(base) if os.path.isdir(base) else []:
            if re.fullmatch(r"index\d+", d) and open(f"{base}/{d}/type").read().startswith(("Data", "Unified")):
                level = int(open(f"{base}/{d}/level").read())
                if best is None or level > best[0]:
                    best = (level, open(f"{base}/{d}/shared_cpu_list").read())
        if best:
            lists.add(best[1])
    if llcs != len(lists):
        return f"llc_count {llcs}, but sysfs shows {len(lists)} last-level caches"
    return consistent(hthrd, llcs, entries)


def unwrapped_size(err):
    """The mapping length named in a report: 2^31 records of a positive size, not a wrapped figure."""
    m = re.search(r"allocate (-?\d+) new bytes", err)
    n = int(m[1]) if m else -1
    return None if n > 0 and n % 2 ** 31 == 0 else f"the size wrapped: {m[0] if m else err}"


FLAT4 = {c: (0, 4, 0) for c in range(4)}
ONLINE4 = {"cpu/online": "0-3\n"}
# cache folders that hold nothing counted: no number, not a number, a file, only uevent
NOT_INDEXES = {f"cpu/cpu{c}/cache/{n}": "" for c in range(4) for n in ("uevent", "index/x", "indexA/x", "index0")}
ONE_CPU = lambda caches: tree("0\n", {0: caches})
BIG_LITTLE = [("Data", 1, "{c}"), ("Instruction", 1, "{c}"), ("Unified", 2, "{c}"), ("Unified", 3, "{l3}")]
WITHOUT_L3 = [("Data", 1, "{c}"), ("Instruction", 1, "{c}"), ("Unified", 2, "{l2}")]


def cores(template, cpus, **lists):
    return {c: [(k, lv, s.format(c=c, **lists)) for k, lv, s in template] for c in cpus}


CASES = [
    case("this_machine", "topology", stdout=this_machine),
    layout("one_processor", ONE_CPU(x86("0", "0", "0")), 1, 1, {0: (0, 1, 0)}),
    layout("one_shared_cache", machine([range(8)]), 8, 1, {c: (0, 8, 0) for c in range(8)}),
    layout("two_caches", machine([range(4), range(4, 8)]), 8, 2, {0: (0, 4, 0), 3: (0, 4, 0), 6: (4, 4, 1)}),
    layout("two_sockets_interleaved", machine([range(0, 8, 2), range(1, 8, 2)]), 8, 2,
           {0: (0, 4, 0), 1: (4, 4, 1), 6: (0, 4, 0), 7: (4, 4, 1)}),
    # hyper-threads numbered after the cores: each socket's list is 0-3,8-11 and 4-7,12-15
    layout("two_sockets_smt", machine([[*range(4), *range(8, 12)], [*range(4, 8), *range(12, 16)]]), 16, 2,
           {0: (0, 8, 0), 9: (0, 8, 0), 5: (8, 8, 1), 15: (8, 8, 1)}),
    # lists of about 90 characters: 0,2,4,...,62 and 1,3,5,...,63
    layout("long_shared_lists", machine([range(0, 64, 2), range(1, 64, 2)]), 64, 2,
           {0: (0, 32, 0), 1: (32, 32, 1), 62: (0, 32, 0), 63: (32, 32, 1)}),
    # processor 1 offline: no entry of its own, and the others still number 0 to 2
    layout("online_list_with_gap", machine([[0, 2, 3]], online="0,2-3"), 4, 1,
           {0: (0, 3, 0), 1: None, 2: (0, 3, 0), 3: (0, 3, 0)}),
    # processor 0 offline: its cache folder is gone (a file here, so the emulator cannot fall through)
    layout("processor_0_offline", {**machine([[1, 2, 3]], online="1-3"), "cpu/cpu0/cache": ""}, 4, 1,
           {0: None, 1: (0, 3, 0), 2: (0, 3, 0), 3: (0, 3, 0)}),
    # every odd processor offline: an online list of 180 characters, shared lists of 90
    layout("half_offline_large", machine([range(0, 64, 2), range(64, 128, 2)], online=",".join(map(str, range(0, 128, 2)))),
           127, 2, {0: (0, 32, 0), 1: None, 64: (32, 32, 1), 125: None, 126: (32, 32, 1)}),
    # the big cores have an L3 above processor 0's last level
    layout("levels_above_processor_0", tree("0-3\n", {**cores(WITHOUT_L3, [0, 1], l2="0-1"),
                                                       **cores(BIG_LITTLE, [2, 3], l3="2-3")}),
           4, 2, {0: (0, 2, 0), 1: (0, 2, 0), 2: (2, 2, 1), 3: (2, 2, 1)}),
    # and the other way round: the little cores have fewer index folders than processor 0
    layout("fewer_levels_than_processor_0", tree("0-3\n", {**cores(BIG_LITTLE, [0, 1], l3="0-1"),
                                                            **cores(WITHOUT_L3, [2, 3], l2="2-3")}),
           4, 2, {0: (0, 2, 0), 2: (2, 2, 1)}),
    # a unified L2 is the last level; the instruction cache counts for nothing
    layout("l2_last_level", ONE_CPU([("Data", 1, "0"), ("Instruction", 1, "0"), ("Unified", 2, "0")]), 1, 1,
           {0: (0, 1, 0)}),
    layout("level_250_passes", ONE_CPU([("Unified", 250, "0")]), 1, 1, {0: (0, 1, 0)}),
    # no cache information: one group of all, llc_count 0
    layout("cache_folder_unreadable", {**ONLINE4, "cpu/cpu0/cache": ""}, 4, 0, FLAT4),
    layout("no_index_folders", {**ONLINE4, **NOT_INDEXES}, 4, 0, FLAT4),
    layout("processor_without_data_cache", tree("0-3\n", {**{c: x86(str(c), str(c), "0-3") for c in (0, 2, 3)},
                                                           1: [("Instruction", 1, "1")]}), 4, 0, FLAT4),
    failure("index_gap", tree("0\n", {0: x86("0", "0", "0")}, drop=["cpu/cpu0/cache/index2/"]),
            "count == highest + 1", "Inconsistent index count, counted 3, but max index was 3"),
    # an index number no long holds: the report must still name a number the count cannot reach
    failure("index_number_too_large", tree("0\n", {0: x86("0", "0", "0")}, {"cpu/cpu0/cache/index" + "9" * 20 + "/x": ""}),
            "count == highest + 1", "Inconsistent index count, counted 5, but max index was 2147483647"),
    failure("level_251", ONE_CPU([("Unified", 251, "0")]), "level <= 250",
            "Cpu 0 has more than 250 levels of cache, this is not supported"),
    failure("level_0", ONE_CPU([("Unified", 0, "0")]), "level >= 1",
            "Cpu 0 has a cache of level 0 at index 0, levels start at 1"),
    failure("levels_out_of_order", ONE_CPU(x86("0", "0", "0")[:2] + [("Unified", 2, "0"), ("Unified", 1, "0")]),
            "level < previous", "Index 2 of cpu 0 has cache levels out of order: 1 then 2"),
    failure("same_level_twice", ONE_CPU([("Data", 1, "0"), ("Unified", 1, "0")]),
            "level < previous", "Index 0 of cpu 0 has cache levels out of order: 1 then 1"),
    failure("one_set_written_two_ways", tree("0-1\n", {0: x86("0", "0", "0-1"), 1: x86("1", "1", "0,1")}),
            "width1 == cpus_c"),
    # widths add up, but processor 3 is not in its own cache's list
    failure("processor_outside_its_cache", tree("0-7\n", {c: x86(str(c), str(c), "0-3" if c < 3 else "4-7")
                                                          for c in range(8)}),
            "group.count < group.raw->width"),
    failure("shared_list_without_newline",
            tree("0\n", {0: x86("0", "0", "0")}, {"cpu/cpu0/cache/index3/shared_cpu_list": "0"}), "buf[n-1] == '\\n'"),
    # a folder where the file should be: it opens, but does not read
    failure("attribute_unreadable", tree("0-1\n", {c: x86(str(c), str(c), "0-1") for c in (0, 1)},
                                         {"cpu/cpu1/cache/index3/type/x": ""}, drop=["cpu/cpu1/cache/index3/type"]),
            "got == 0 && len > 0", f"Could not read file '{CPU}/cpu1/cache/index3/type'"),
    failure("online_empty", {"cpu/online": ""}, "got == 0 && len > 0", f"Could not read file {CPU}/online"),
    failure("online_without_newline", machine([range(2)], online="0-1").__or__({"cpu/online": "0-1"}),
            "buff[r-1] == '\\n'"),
    failure("online_not_a_number", {"cpu/online": "0-3,x\n"}, "stop == text + len", "Value in range 'x' not a number"),
    failure("online_trailing_blank", {"cpu/online": "0-3 \n"}, "used == len", "String 3  not entirely a number, 1 chars left"),
    failure("online_names_a_processor_twice", machine([[0, 1]], online="0,1,0"), "!seen[it.com]",
            "Online list 0,1,0 names processor 0 twice"),
    # the list reader's own errors, before the standard streams exist
    case("online_out_of_order", "topology", files={"cpu/online": "3-1\n"}, bind={CPU: "cpu"}, status=2,
         stderr="Error: next range out of order '3-1'\n"),
    case("online_ends_in_comma", "topology", files={"cpu/online": "0-1,\n"}, bind={CPU: "cpu"}, status=2,
         stderr="Error reading next block: '', returned -1\n"),
    # libc's count of this list wraps its int: the heap records' mapping is named at its true size
    case("online_past_int", "topology", files={"cpu/online": "0-2147483647\n"}, bind={CPU: "cpu"}, signal="SIGABRT",
         stderr=HEAD + "**** Error **** insufficient heap memory available to allocate {num} new bytes.\n{...}",
         check=lambda r: unwrapped_size(r.stderr)),
] + ([
    # truly missing files, which only the mount namespace can show (the emulator falls through)
    layout("cache_folder_missing", ONLINE4, 4, 0, FLAT4),
    failure("attribute_missing", tree("0-1\n", {c: x86(str(c), str(c), "0-1") for c in (0, 1)},
                                      drop=["cpu/cpu1/cache/index3/level"]),
            "fd >= 0", f"Could not open file '{CPU}/cpu1/cache/index3/level'"),
] if ARCH == "x86_64" else [])
