# The range-list generator: values in order, and the malformed lists that end the process.
def walk(name, text, values):
    return case(name, "ranges", [text], stdout="".join(f"{v} " for v in values) + "end -1\n")

def error(name, text, values, message):
    return case(name, "ranges", [text], status=2, stdout="".join(f"{v} " for v in values), stderr=message + "\n")

CASES = [
    walk("list", "0-3,8,10-11", [0, 1, 2, 3, 8, 10, 11]),
    walk("single", "5", [5]),
    walk("one_element_range", "5-5", [5]),
    walk("blank_before_number", "1, 2", [1, 2]),
    walk("empty_item", "1,,2", [1, 2]),
    # the largest number an int holds, also as the end of a range (stepping must not overflow)
    walk("largest", "2147483646-2147483647,2147483647", [2147483646, 2147483647, 2147483647]),
    error("out_of_order", "0,3-1,5", [0], "Error: next range out of order '3-1,5'"),
    error("stray_character", "1,x", [1], "Error: unexpected character in next range: 'x'"),
    error("dash_without_end", "5-x", [5], "Error: unexpected character in next range: '-x'"),
    error("empty", "", [], "Error reading next block: '', returned -1"),
    error("ends_in_comma", "1,", [1], "Error reading next block: '', returned -1"),
    # an int cannot hold 2^31: it must not wrap into a negative value that ends the list quietly
    error("too_large", "1,2147483648", [1], "Error: number too large in next range: '2147483648'"),
    error("too_large_range_end", "0-4294967296", [], "Error: number too large in next range: '0-4294967296'"),
]
