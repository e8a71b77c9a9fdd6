// The pages of the loaded libraries that only the dynamic loader reads: their relocation
// tables. Every library (Qt, Python, ICU, ...) is relocated once, when it is loaded (they
// are all bound at load, not lazily); afterwards nothing reads those tables again, yet their
// pages stay in the program's resident set for the whole run, about 3 MiB of it. They are
// read-only pages of the library files, so giving them back loses nothing: the page cache
// keeps the file, and a page read again later comes back from it unchanged.
//
// Any thread; the loader's own lock guards the list of loaded objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::loader_pages {

struct Range {
    std::uintptr_t start = 0;  // page-aligned
    std::size_t length = 0;    // whole pages
};

// The relocation tables of every loaded object, as the whole pages that hold nothing else;
// only pages of read-only, file-backed segments, never of one the loader makes writable
// (text relocations, RELRO).
std::vector<Range> relocation_tables();

// Gives the pages of the relocation tables back to the system; returns the bytes given up.
// Cheap enough to call again after a library was loaded later (a Python extension module).
std::size_t release_relocation_tables();

// Objects have been loaded or unloaded since the last release_relocation_tables().
bool loaded_objects_changed();

}  // namespace corvane::loader_pages
