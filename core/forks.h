// Forked children (os.fork, multiprocessing's fork start method). A child shares the
// parent's memory and descriptors and keeps only the thread that forked: it must touch
// neither the windows nor a lock that a lost thread may hold, nor keep the parent's own
// connections open (the window system's would keep a dead parent's windows on screen).
#pragma once

namespace corvane::forks {

// Once, before Python can fork.
void install();

// This process is a fork of the program.
bool in_child();

// `fd` is the program's own (the window system's connection, the reading end of its
// output): every child closes it at the fork.
void close_in_child(int fd);

}  // namespace corvane::forks
