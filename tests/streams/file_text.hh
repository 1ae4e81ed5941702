// What the tests have written to a FILE so far, read back from its start.
#pragma once
#include <stdio.h>
#include <string>

inline std::string contents(FILE * file) {
    fflush(file);
    rewind(file);
    std::string text;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
    return text;
}
