// Everything a program uses of the library.
#pragma once
#include "algorithms/range_iterator.hh"
#include "assert.hh"
#include "bits/debug.hh"
#include "bits/weakso_locks.hh"
#include "builtins.hh"
#include "device/cpu.hh"
#include "exception.hh"
#include "heap.hh"
#include "interpose.hh"
#include "math.hh"
#include "startup.hh"
#include "virtual.hh"
