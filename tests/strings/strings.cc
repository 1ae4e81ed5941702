// String scenarios that end the program, one per argument.
#include <string.h>
#include "qel.hh"

int main(int argc, char ** argv) {
    if (argc < 2) return 2;
    qel::string abc("abc"), abd("abd");
    if (strcmp(argv[1], "strncmp") == 0) return qel::strncmp(abc, abd, 4);
    if (strcmp(argv[1], "strncmp_cstring") == 0) return qel::strncmp("ab", abd, 3);
    return 2;
}
