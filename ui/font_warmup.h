// Fontconfig reads its configuration (some fifty XML files) and the caches of every font
// folder the first time anything asks it for a font: about 3 ms, which Qt spends when the
// first view asks for the console font, on the way to the first paint. Read on a thread of
// its own from the start of the program instead, it overlaps the loading of the platform
// plugin and the connection to the window system, and Qt finds it done.
#pragma once

#include <thread>

namespace corvane {

// Owned by the UI thread; its thread lives from the constructor to wait().
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;
    // Returns once the configuration is read. Before the first font is asked for, so that
    // Qt never reads it beside this thread, and before anything forks.
    void wait();

private:
    std::thread thread_;
};

}  // namespace corvane
