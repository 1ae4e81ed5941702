"""The build's C++ compiler, run on a text against the build tree's public headers, for the
tests that check what compiles and what does not."""
import os
import subprocess
import tempfile

WARNINGS = ["-Wall", "-Wextra", "-Werror", "-Wno-unused"]


class Compiler:
    def __init__(self, cxx, include, library=None):
        self.cxx = cxx            # the compiler command
        self.include = include    # the folder that holds qel/qel.hh
        self.library = library    # libqel.so, for programs that are linked

    def run(self, source, link=False, name="block.cc"):
        """Compiles source (syntax only, or linked into a program); gives (ok, diagnostics)."""
        with tempfile.TemporaryDirectory(prefix="qel-compile-") as work:
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(source)
            cmd = [self.cxx, "-std=gnu++20", *WARNINGS, "-isystem", self.include, path]
            if link:
                cmd += ["-Wl,--push-state,--no-as-needed", self.library, "-Wl,--pop-state", "-rdynamic",
                        "-o", os.path.join(work, "program")]
            else:
                cmd += ["-fsyntax-only"]
            done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            return done.returncode == 0, done.stdout.replace(work + "/", "")


def add_arguments(parser):
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--library")
