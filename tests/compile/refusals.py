#!/usr/bin/env python3
"""Table entries that must not compile give one error that says why; the forms beside them that
must compile still do.  Usage: refusals.py --cxx CXX --include DIR"""
import argparse
import re
import sys

import compiler

# The variables every case may name.
PRELUDE = """#include <qel/qel.hh>
#include <string>
bool copy_text(const char *, const char *&);
bool parse_count(const char *, long &);
void entries() {
    const char * name = nullptr;  long count = 0;  std::string text;  int port = 0;  bool on = false;
"""

# name, the statement, then for a refusal the text of its one error and the type it names.
REFUSED = [
    ("config const char * without a callback", 'qel::config_entry e{"name", name};',
     "a const char * entry would point into the file's text", "const char"),
    ("config const char * with a validator only", 'qel::config_entry e{"name", name, null_validator};',
     "a const char * entry would point into the file's text", "const char"),
    ("config long", 'qel::config_entry e[] = {{"count", count}};',
     "no ready-made parser reads a variable of this type; they read int, unsigned int, unsigned long, "
     "unsigned long long, double, and bool", "long"),
    ("config long with a validator", 'qel::config_entry e{"count", count, qel::is_positive};',
     "no ready-made parser reads a variable of this type", "long"),
    ("config std::string", 'qel::config_entry e{"text", text};',
     "no ready-made parser reads a variable of this type", "basic_string"),
    ("option long", "qel::qel_option o[] = {{'c', \"count\", \"how many\", count}};",
     "no ready-made parser reads a variable of this type; they read int, unsigned int, unsigned long, "
     "unsigned long long, double, const char * (the text itself) and bool (a flag)", "long"),
    ("option std::string", "qel::qel_option o{'t', \"text\", \"a text\", text};",
     "no ready-made parser reads a variable of this type", "basic_string"),
]

ACCEPTED = [
    ("config const char * with a callback", 'qel::config_entry e{"name", name, copy_text};'),
    ("config const char * with qel::parse named", 'qel::config_entry e{"name", name, qel::parse};'),
    ("config int with validators", 'qel::config_entry e[] = {{"port", port, qel::is_positive}, {"port", port}, '
                                   '{"port", port, qel::parse, qel::is_negative}};'),
    ("config bool with a parser", 'qel::config_entry e{"on", on, qel::parse_yesno};'),
    ("config long with a callback", 'qel::config_entry e{"count", count, parse_count, qel::is_positive};'),
    ("option const char * and others", "qel::qel_option o[] = {{'n', \"name\", \"\", name}, {'p', \"\", \"\", port}, "
                                       "{'o', \"on\", \"\", on}, {'c', \"c\", \"\", count, parse_count}};"),
]


def main():
    parser = argparse.ArgumentParser()
    compiler.add_arguments(parser)
    cc = compiler.Compiler(**vars(parser.parse_args()))
    failures = 0
    for name, statement, message, type_name in REFUSED:
        ok, out = cc.run(PRELUDE + "    " + statement + "\n}\n")
        errors = [line for line in out.splitlines() if re.search(r"\berror\b:", line)]
        why = None
        if ok:
            why = "it compiles"
        elif len(errors) != 1:
            why = "%d errors, not one" % len(errors)
        elif message not in errors[0]:
            why = "the error does not say: " + message
        elif type_name not in out:
            why = "the type %s is not named" % type_name
        if why:
            failures += 1
            print("FAIL %s: %s\n%s" % (name, why, out))
        else:
            print("ok   %s: %s" % (name, errors[0].split("error: ", 1)[-1][:100]))
    for name, statement in ACCEPTED:
        ok, out = cc.run(PRELUDE + "    " + statement + "\n}\n")
        if not ok:
            failures += 1
            print("FAIL %s: it does not compile\n%s" % (name, out))
        else:
            print("ok   %s" % name)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
