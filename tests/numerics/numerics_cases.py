# The rational operations' fatal stops: the message on the abort stream, then the runtime-error
# header with no message and a back trace.
HEAD = "Qelvora Runtime error (UNIX pid:{pid}): "
ZERO = "Invalid rational number construction: denominator cannot be equal to 0."

def fatal(text):
    return text + "\n" + HEAD + "\n{trace}"

def narrow(value):
    return fatal(f"Invalid rational number approximation: narrow of {value} needs a finite value whose integral "
                 "part fits the element type.")

CASES = [
    case(name, "rational_stops", [name], signal="SIGABRT", stderr=fatal(ZERO))
    for name in ["construct", "construct_zero_over_zero", "divide", "divide_assign", "set_denominator",
                 "negative_power_of_zero", "power_past_width", "power_assign", "sum_wraps_to_zero"]
] + [
    case(name, "rational_stops", ["input"], stdin=text, signal="SIGABRT", stderr=fatal(ZERO))
    for name, text in [("input_zero_denominator", "2 0\n"), ("input_zero_over_zero", "0 0")]
] + [
    case("narrow_nan", "rational_stops", ["narrow_nan"], signal="SIGABRT", stderr=narrow("nan")),
    case("narrow_infinity", "rational_stops", ["narrow_infinity"], signal="SIGABRT", stderr=narrow("-inf")),
    case("narrow_too_large", "rational_stops", ["narrow_too_large"], signal="SIGABRT", stderr=narrow("9.22337203685478e+18")),
    case("narrow_negative_unsigned", "rational_stops", ["narrow_negative_unsigned"], signal="SIGABRT",
         stderr=narrow("-0.5")),
]
