// The interpreter's side of the checkpoints (core/python.h): only the Python files use it.
#pragma once

namespace corvane {

// Once, on the main thread, while the interpreter starts and holds its lock.
void install_checkpoint_handler();
// Before the interpreter is finalised: no checkpoint signal is sent or handled after it.
void stop_checkpoints();

// While one lives, the main thread runs Python code that a checkpoint may break into: a
// console line, a plugin. Outside those the main thread is not signalled.
class MainThreadInPython {
public:
    MainThreadInPython();
    ~MainThreadInPython();
    MainThreadInPython(const MainThreadInPython&) = delete;
    MainThreadInPython& operator=(const MainThreadInPython&) = delete;
};

}  // namespace corvane
