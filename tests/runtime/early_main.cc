/*
 * Prints one line, the sign that control has reached main.
 */
#include <stdio.h>
int main() { puts("main ran"); }
