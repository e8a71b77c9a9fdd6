// Descriptors 1 and 2 are one terminal, shown in the output window: what a line writes there
// (os.write, C code, subprocesses, forked children and their children) comes through one
// pseudo-terminal, in the order it was written, as normal text (a terminal does not tell 1
// from 2 either). Children see a terminal: isatty, line-buffered C stdio, the view's size.
// The program keeps copies of the streams it was started with for its own messages, and
// hands 1 and 2 back to them when its windows go; a forwarding process then carries what
// children that outlive the program still write.
#pragma once

#include "core/output_log.h"

#include <QStringView>

#include <cstddef>
#include <functional>
#include <utility>

namespace corvane::descriptor_output {

// Once, first thing in the program, before any other thread starts: points 1 and 2 at the
// terminal that a reader thread turns into output, and sets TERM and the pagers (PAGER,
// GIT_PAGER, MANPAGER) for its children unless the user has. Without it (tests), 1 and 2
// stay as they are.
void capture();
bool capturing();

// The standard output and error the program was started with: its own messages go there.
int program_stdout();
int program_stderr();

// Where the text goes from now on, until the same owner clears it: pieces of what came
// through the terminal (tag None), decoded as UTF-8. Called under the module's lock, from the
// reader thread or from drain(). Without a sink the bytes go to the program's own streams.
using Sink = std::function<void(QStringView piece, LineTag tag)>;
void set_sink(const void* owner, Sink sink);
void clear_sink(const void* owner);

// Python code may have written to 1 or 2 by a way of its own (os.write, a subprocess, C
// code): every drain() looks from now until the line ends.
void note_possible_write();
// Hands the sink what waits, so that it comes before a line printed next. Costs a system
// call only after note_possible_write(): looking at every print would halve the speed of
// a loop that prints a million lines.
void drain();
// Waits up to `ms` for more to come through the terminal and hands it to the sink; false
// when nothing came (or nothing can).
bool wait_for_more(int ms);
// The same, whatever was noted, as a line ends; what comes later is noted anew.
void drain_all();

// The windows are gone: 1 and 2 go back to the program's own streams, and whatever still
// waits, or children write later, goes there too (through a forwarding process once the
// program has ended, as long as any child holds the terminal).
void release();

// Python is about to replace the program (os.exec*): 1 and 2 go back to the program's own
// streams, with what waits written there first; should the exec fail, they are taken back.
void give_back_for_exec();
void take_back_after_exec();

// A crash (a fatal signal) writes what the terminal still holds to the program's own
// standard error and gives 1 and 2 back there before the handler that was in place
// (faulthandler's report) and the signal's own end: called again whenever someone else may
// have put a handler of their own on top.
void write_on_crash();
// What else waits to be shown (lines queued for the window): a crash writes it first, to
// the same standard error. Called in a signal handler: it may only write (no locks it
// could wait on, no allocation). One hook at a time; the same owner clears it.
using CrashWriter = void (*)(void* owner, int fd);
void set_crash_writer(void* owner, CrashWriter writer);
void clear_crash_writer(void* owner);

// The terminal's side that 1 and 2 point at (-1 without capture()), for whoever wants a
// child to read it too (descriptor 0): the program keeps it open until release().
int terminal();
// The output view's size in characters: children read it (os.get_terminal_size()), and
// the foreground hears of a change (SIGWINCH), as in a terminal. Any thread.
void set_terminal_size(int columns, int rows);
std::pair<int, int> terminal_size();

// Writes all the bytes to `fd`, as far as it takes them (a closed pipe ends it).
void write_all(int fd, const char* data, std::size_t size);

// In a forked child: writes the bytes to descriptor 1 or 2. Once the parent is gone, and
// with it the reader, 1 and 2 become the streams the program was started with.
void write_in_child(int fd, const char* data, std::size_t size);

}  // namespace corvane::descriptor_output
