#!/usr/bin/env python3
"""Every C++ block of the README compiles as written.

A fenced block marked cpp is C++; blocks of other kinds (sh, cmake, text, none) are not compiled.
A cpp block is taken as follows:
  - a block that defines `int main` is a whole program: compiled and linked with the library;
  - any other block is a run of statements: its #include lines go first, then it is compiled as
    the body of a function `void block(int argc, char * argv[])` after #include <qel/qel.hh>;
  - an HTML comment on the line right before the fence (markdown shows nothing of it) may say
        <!-- compile: top -->            the block is declarations at namespace scope, not statements
        <!-- compile: no -->             the block is not code to compile (a sketch of a signature)
        <!-- context: DECLARATIONS -->   namespace-scope declarations the block relies on
    (several such comments may stand one above the other).
A block that does not compile fails the test with the README's line of the block; the compiler's
messages point at README lines too.
Usage: readme_blocks.py README --cxx CXX --include DIR --library LIBQEL"""
import argparse
import re
import sys

import compiler

FENCE = re.compile(r"^(\s*)```(\S*)\s*$")
MARK = re.compile(r"^\s*<!--\s*(compile|context):\s*(.*?)\s*-->\s*$")
MAIN = re.compile(r"\bint\s+main\s*\(")


def blocks(path):
    """(first line of the code, kind, code, marks) of every fenced block."""
    lines = open(path).read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, kind = m.group(1), m.group(2)
        marks = []
        j = i - 1
        while j >= 0 and MARK.match(lines[j]):
            marks.insert(0, MARK.match(lines[j]).groups())
            j -= 1
        end = i + 1
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        if end == len(lines):
            sys.exit("%s:%d: a fenced block that never ends" % (path, i + 1))
        code = [l[len(indent):] if l.startswith(indent) else l.lstrip() for l in lines[i + 1:end]]
        yield i + 2, kind, "\n".join(code) + "\n", marks
        i = end + 1


def source(path, line, code, marks):
    """The translation unit of a block, and whether it is linked."""
    context = "".join(text + "\n" for what, text in marks if what == "context")
    at = '#line %d "%s"\n' % (line, path)
    if MAIN.search(code):
        return context + at + code, True
    includes = "".join(l + "\n" for l in code.split("\n") if l.startswith("#include"))
    body = "\n".join("" if l.startswith("#include") else l for l in code.split("\n"))
    head = "#include <qel/qel.hh>\n" + includes + context
    if ("compile", "top") in marks:
        return head + at + body, False
    return head + "void block([[maybe_unused]] int argc, [[maybe_unused]] char * argv[]) {\n" + at + body + "}\n", False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("readme")
    compiler.add_arguments(parser)
    args = parser.parse_args()
    cc = compiler.Compiler(args.cxx, args.include, args.library)
    failures = count = 0
    for line, kind, code, marks in blocks(args.readme):
        if kind != "cpp" or ("compile", "no") in marks:
            continue
        count += 1
        text, link = source(args.readme, line, code, marks)
        ok, out = cc.run(text, link=link)
        if ok:
            print("ok   %s:%d (%s)" % (args.readme, line, "program" if link else "statements"))
        else:
            failures += 1
            print("FAIL %s:%d: this block does not compile\n%s" % (args.readme, line, out))
    print("%d blocks, %d failed" % (count, failures))
    sys.exit(1 if failures or count == 0 else 0)


if __name__ == "__main__":
    main()
