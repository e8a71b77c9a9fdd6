// The namespace one console line runs in. It reads through to the stored variables and
// keeps only what the line binds, so that a line costs the same however many names are
// stored; to the line it is the copy of the stored variables it stands for: the values
// shared, `print` the output printer, a deleted name gone for the rest of the line, the
// same names in the same order wherever the whole of it is looked at (locals(), dir(),
// vars(), iteration, comparison).
//
// It is a dict subclass. Its own entries are the names the line bound (with `print`);
// names it deleted that are also stored are remembered apart. Anything that looks at the
// whole of it makes it whole first: a plain copy from then on, made once, at the cost of
// the copy the line would otherwise have made.
//
// Every function here is called with the interpreter lock held.
#pragma once

#include <Python.h>

namespace corvane::line_namespace {

// A new namespace over `stored` (a dict, which must not change while the line runs) with
// `print` bound to `printer`. New reference; null with the error set on failure.
PyObject* make(PyObject* stored, PyObject* printer);

// After the line succeeded: every name in the namespace goes into `stored`. False with
// the error set on failure.
bool store(PyObject* ns, PyObject* stored);

// Before the stored variables change, and when the line's own reference is the last one
// its caller holds: a namespace that something else still holds (a stored `locals()`, a
// frame, a thread) becomes the plain copy it stands for, no longer reading through, so that
// it never sees a later line's names. Leaves any pending error alone.
void settle(PyObject* ns);

// True for a namespace of this kind (the tests' view).
bool is_line_namespace(PyObject* object);

}  // namespace corvane::line_namespace
