// The console's `print` and the streams behind sys.stdout and sys.stderr. Callers hold
// the interpreter lock.
#pragma once

#include "core/python.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>

namespace corvane {

namespace py = pybind11;

// Where one console's Python output goes. Emptied when the console lets go of Python.
struct PrintChannel {
    std::mutex mutex;
    PythonOutput output;
    bool open = true;

    void line(const QString& text, LineTag tag);
    void stream(QStringView text, LineTag tag);
    // Asks for a reply on standard input; answers the end of input when nobody can reply.
    std::function<void()> ask_reply(bool hidden, ReplyAnswer answer);
    void close();
};

// In a forked child: one line written where python3's child would write it, to descriptor 1
// (2 for an error line), which the parent shows; nothing here waits on the parent's locks.
void write_line_in_child(const QString& text, LineTag tag);

// A new `print` built-in writing through the channel.
py::object make_printer(const std::shared_ptr<PrintChannel>& channel);

// Once, at start: sys.stdout and sys.stderr write into the output of the console whose
// channel is current, line by line, and into the process's own streams when there is none.
void install_console_streams();
// The channel the streams write to from now on; a newer console takes them over.
void set_stream_channel(const std::shared_ptr<PrintChannel>& channel);
// Stops the streams writing to that channel, if it is the current one.
void release_stream_channel(const PrintChannel* channel);
// The channel the streams write to now; null when there is none.
std::shared_ptr<PrintChannel> current_stream_channel();
// Once, at start: sys.stdin reads the replies the console's user gives (core/python_stdin.cpp).
void install_console_stdin();
// The program is ending: from now on the streams write to the process's own.
void release_stream_channels();

}  // namespace corvane
