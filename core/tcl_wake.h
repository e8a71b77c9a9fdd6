// Wakes Tcl's wait for events on a thread, so that a Tk event loop run by a line
// (tkinter's mainloop(), matplotlib's plt.show()) sees an interrupt at once.
#pragma once
#include <pthread.h>

namespace corvane {

// Any thread. When Tcl is loaded, hands the thread's Tcl an empty event and wakes it; its
// event loop then returns to Python, which runs the signal handlers due (Ctrl+C's
// KeyboardInterrupt). Tcl's wait otherwise sleeps on a condition that no signal ends,
// until the next window event. Does nothing without Tcl, or when that thread has none.
void wake_tcl_on(pthread_t thread);

}  // namespace corvane
