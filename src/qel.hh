// Everything a program uses of the library.
#pragma once
#include "assert.hh"
#include "bits/debug.hh"
#include "bits/weakso_locks.hh"
#include "fstream.hh"
#include "interpose.hh"
#include "iostream.hh"
#include "startup.hh"
