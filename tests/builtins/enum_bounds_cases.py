# The bound checks of enumeration stepping and conversion: the last step inside the range, and the
# first outside it, with its message.  Colour has positions 0 to 4, Month 1 to 12.
def fatal(text):
    return dict(signal="SIGABRT", stdout="", stderr="Qelvora Runtime error (UNIX pid:{pid}): " + text + "\n{trace}")

UPPER = "call to succ() exceeds enumeration upper bound of %d."
LOWER = "call to pred() exceeds enumeration lower bound of %d."
RANGE = "call to fromInt has index %d outside of enumeration range %d-%d."

CASES = [
    case("succ_next_to_last", "enum_bounds", ["succ", "3"], stdout="4\n"),
    case("succ_last", "enum_bounds", ["succ", "4"], **fatal(UPPER % 4)),
    case("pred_second", "enum_bounds", ["pred", "1"], stdout="0\n"),
    case("pred_first", "enum_bounds", ["pred", "0"], **fatal(LOWER % 0)),
    case("fromInt_last", "enum_bounds", ["fromInt", "4"], stdout="4\n"),
    case("fromInt_first", "enum_bounds", ["fromInt", "0"], stdout="0\n"),
    case("fromInt_below", "enum_bounds", ["fromInt", "-1"], **fatal(RANGE % (-1, 0, 4))),
    case("fromInt_above", "enum_bounds", ["fromInt", "5"], **fatal(RANGE % (5, 0, 4))),
    case("month_succ_last", "enum_bounds", ["month_succ", "12"], **fatal(UPPER % 12)),
    case("month_pred_first", "enum_bounds", ["month_pred", "1"], **fatal(LOWER % 1)),
    case("month_pred_second", "enum_bounds", ["month_pred", "2"], stdout="1\n"),
    case("month_fromInt_zero", "enum_bounds", ["month_fromInt", "0"], **fatal(RANGE % (0, 1, 12))),
    case("month_fromInt_above", "enum_bounds", ["month_fromInt", "13"], **fatal(RANGE % (13, 1, 12))),
]
