// Everything a program uses of the library.
#pragma once
#include "assert.hh"
#include "bits/debug.hh"
#include "bits/weakso_locks.hh"
#include "builtins.hh"
#include "exception.hh"
#include "fstream.hh"
#include "heap.hh"
#include "interpose.hh"
#include "iostream.hh"
#include "math.hh"
#include "startup.hh"
#include "virtual.hh"
