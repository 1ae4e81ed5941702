# Duration and Time output, the date texts and the Time constructor, under time zones given as
# POSIX TZ strings: UTC, and one hour east of it.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "
UTC = {"TZ": "UTC0"}
EAST = {"TZ": "CET-1"}
INT64_MIN, INT64_MAX, UINT64_MAX = -2**63, 2**63 - 1, 2**64 - 1
LAST = 2147483647 * 10**9            # 2038-01-19 03:14:07 UTC

def lines(name, args, table, env=UTC):
    return case(name, "time", [args] + [str(n) for n, _ in table], env=env,
                stdout="".join(text + "\n" for _, text in table))

def make(name, fields, tn, env=UTC):
    return case(name, "time", ["make"] + [str(f) for f in fields], env=env, stdout=f"{tn}\n")

def out_of_range(name, fields, env=UTC):
    y, mo, d, h, mi, s, ns = fields
    text = (f"Attempt to create Time( year={y} (>=1970), month={mo} (1-12), day={d} (1-31), hour={h} (0-23), "
            f"min={mi} (0-59), sec={s} (0-60), nsec={ns} (0-999_999_999), which is not in the range 00:00:00 UTC, "
            "January 1, 1970 to 03:14:07 UTC, January 19, 2038, where month and day have 1 origin.\n")
    return case(name, "time", ["make"] + [str(f) for f in fields], env=env, signal="SIGABRT",
                stderr=text + HEAD + "\n{trace}")

DURATIONS = [
    (0, "0"), (1, "0.000000001"), (-1, "-0.000000001"), (2 * 10**9, "2"), (-2 * 10**9, "-2"),
    (1500000000, "1.5"), (-1500000000, "-1.5"), (-250000000, "-0.25"), (120000000, "0.12"),
    (1234567890, "1.23456789"), (1000000001, "1.000000001"), (10**11, "100"),
    # the most negative count has no positive twin: its fraction still prints whole
    (INT64_MIN, "-9223372036.854775808"), (INT64_MAX, "9223372036.854775807"),
]
TIMES_UTC = [
    (0, "Thu Jan  1 00:00:00 1970"), (500000000, "Thu Jan  1 00:00:00.5 1970"),
    (1, "Thu Jan  1 00:00:00.000000001 1970"), (1578787200 * 10**9, "Sun Jan 12 00:00:00 2020"),
    (LAST, "Tue Jan 19 03:14:07 2038"), (UINT64_MAX, "Sun Jul 21 23:34:33.709551615 2554"),
]
TIMES_EAST = [(0, "Thu Jan  1 01:00:00 1970"), (500000000, "Thu Jan  1 01:00:00.5 1970")]

CASES = [
    lines("durations", "duration", DURATIONS),
    lines("durations_east", "duration", DURATIONS[:3], env=EAST),
    case("chain", "time", ["chain"], env=UTC,
         stdout="took 1.5 and -0.25 s, 1.5\n(-0.25) Thu Jan  1 00:00:00 1970 | 1.5\n"
                "1.5 Thu Jan  1 00:00:00 1970\n"),
    lines("times_utc", "time", TIMES_UTC),
    lines("times_east", "time", TIMES_EAST, env=EAST),
    # the UTC date, also where the local time is already the next year
    case("dates", "time", ["dates", str(1578787200 * 10**9)], env=UTC,
         stdout="20/01/12 01/12/20 12/01/20 Sun Jan 12 00:00:00 2020\n"),
    case("dates_east", "time", ["dates", str(946683000 * 10**9 + 250000000)], env=EAST,
         stdout="99/12/31 12/31/99 31/12/99 Sat Jan  1 00:30:00.25 2000\n"),
    case("strftime", "time", ["strftime", str(1578787200 * 10**9 + 999999999), "%Y-%m-%d %H:%M:%S", "64"], env=EAST,
         stdout="19 2020-01-12 00:00:00\n"),
    case("strftime_too_small", "time", ["strftime", "0", "%Y-%m-%d", "5"], env=UTC, stdout="0 {*}\n"),
    make("epoch", [1970, 1, 1, 0, 0, 0, 0], 0),
    make("epoch_east", [1970, 1, 1, 1, 0, 0, 0], 0, env=EAST),
    make("last_second", [2038, 1, 19, 3, 14, 7, 0], LAST),
    make("month_13", [2020, 13, 1, 0, 0, 0, 0], 1609459200 * 10**9),
    make("february_30", [2000, 2, 30, 0, 0, 0, 0], 951868800 * 10**9),
    make("nsec_of_seconds", [1970, 1, 1, 0, 0, 0, 1500000000], 1500000000),
    out_of_range("epoch_is_before_epoch_east", [1970, 1, 1, 0, 0, 0, 0], env=EAST),
    out_of_range("after_last_second", [2038, 1, 19, 3, 14, 7, 1]),
    out_of_range("negative_nsec", [1970, 1, 1, 0, 0, 0, -1]),
    out_of_range("before_epoch", [1969, 12, 31, 23, 59, 59, 0]),
    out_of_range("nsec_overflows", [2038, 1, 19, 3, 14, 7, INT64_MAX]),
    # fields that the broken-down time cannot hold
    out_of_range("smallest_year", [-2**31, 1, 1, 0, 0, 0, 0]),
    out_of_range("smallest_month", [2000, -2**31, 1, 0, 0, 0, 0]),
]
