// Output of forked children (os.fork, multiprocessing's fork start method). A child shares
// the parent's memory and its connection to the window system, and keeps only the thread
// that forked: it must touch neither the windows nor a lock that a lost thread may hold.
// Its lines go to the parent through a socket made before any fork, and the parent puts
// them into its own output in the order they arrive, as a terminal would show them.
#pragma once

#include "core/output_log.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace corvane::child_output {

// Once, before Python can fork: the socket and the fork handlers.
void install();

// This process is a fork of the program.
bool in_child();

// ---- in a child ----
// One whole line to the parent; a stream's open line goes first.
void send_line(const QString& text, LineTag tag);
// A piece of sys.stdout (None) or sys.stderr (Error), joined into lines as the parent does.
void write_stream(QStringView text, LineTag tag);
// Sends the line a stream left open.
void close_open_line();

// ---- in the parent ----
// Where the children's lines go from now on, until the same owner clears it. Called under
// the module's lock, from a reader thread or from drain().
using Sink = std::function<void(QString text, LineTag tag)>;
void set_sink(const void* owner, Sink sink);
void clear_sink(const void* owner);
// Hands the sink everything children have sent so far; cheap until the first fork.
void drain();

}  // namespace corvane::child_output
