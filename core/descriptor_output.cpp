#include "core/descriptor_output.h"

#include "core/forks.h"

#include <QStringDecoder>

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::descriptor_output {

namespace {

struct Reader {
    std::mutex mutex;
    Sink sink;
    const void* sink_owner = nullptr;
    int read_end[2] = {-1, -1};  // of descriptor 1, of descriptor 2
    int saved[2] = {-1, -1};     // the program's own streams
    QStringDecoder decoder[2] = {QStringDecoder(QStringDecoder::Utf8), QStringDecoder(QStringDecoder::Utf8)};
    std::vector<char> buffer = std::vector<char>(1 << 16);
    bool released = false;
};

// Never destroyed: the reader thread runs until the process ends.
Reader& reader() {
    static auto* r = new Reader;
    return *r;
}

std::atomic<bool> captured{false};
// Looking costs a system call, too much for every print of a loop that prints a million
// lines; so a print looks only when the line may have written to 1 or 2 itself. Writers
// that nobody notes (other processes, threads of C code) come in as they arrive.
std::atomic<bool> maybe_written{false};


// Called with the lock held.
void read_available(Reader& r) {
    for (int i = 0; i < 2; ++i) {
        for (;;) {
            const ssize_t n = ::read(r.read_end[i], r.buffer.data(), r.buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (r.sink && !r.released) {
                const QString text = r.decoder[i].decode(QByteArrayView(r.buffer.data(), n));
                if (!text.isEmpty()) r.sink(text, i == 0 ? LineTag::None : LineTag::Error);
            } else {
                write_all(r.saved[i], r.buffer.data(), static_cast<std::size_t>(n));
            }
            if (static_cast<std::size_t>(n) < r.buffer.size()) break;
        }
    }
}

void reader_loop() {
    Reader& r = reader();
    pollfd fds[2] = {{r.read_end[0], POLLIN, 0}, {r.read_end[1], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::lock_guard lock(r.mutex);
        read_available(r);
    }
}

bool make_pipe(int target, int& read_end, int& saved) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // Room for a burst (a subprocess printing thousands of lines) while the reader is busy.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    saved = ::fcntl(target, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) saved = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(fds[1], target);  // the copy on 1 or 2 is inherited by children, as it should be
    ::close(fds[1]);
    read_end = fds[0];
    forks::close_in_child(read_end);
    return true;
}

}  // namespace

void capture() {
    static std::once_flag once;
    std::call_once(once, [] {
        Reader& r = reader();
        forks::install();
        std::fflush(nullptr);
        if (!make_pipe(STDOUT_FILENO, r.read_end[0], r.saved[0])) return;
        if (!make_pipe(STDERR_FILENO, r.read_end[1], r.saved[1])) return;
        // C code's stdout is a pipe now, which would keep its lines back until exit; a
        // terminal shows each line as it is written, and so does the window.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        // The same for the pythons that Python starts (subprocesses, spawn and forkserver
        // workers): writing into a pipe, they would keep their prints until they end, and
        // lose them when they are ended by a signal, as a pool's workers are.
        ::setenv("PYTHONUNBUFFERED", "1", 0);
        // The reader takes no signal: those are for Python's main thread.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        std::thread(reader_loop).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        captured = true;
    });
}

bool capturing() {
    return captured.load(std::memory_order_relaxed);
}

int program_stdout() {
    return capturing() ? reader().saved[0] : STDOUT_FILENO;
}

int program_stderr() {
    return capturing() ? reader().saved[1] : STDERR_FILENO;
}

void set_sink(const void* owner, Sink sink) {
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    r.sink = std::move(sink);
    r.sink_owner = owner;
}

void clear_sink(const void* owner) {
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    if (r.sink_owner != owner) return;
    r.sink = nullptr;
    r.sink_owner = nullptr;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void note_possible_write() {
    maybe_written.store(true, std::memory_order_relaxed);
}

namespace {

// Hands the sink what waits, then does `then` with the lock still held.
template <typename Then>
void read_now(Then then) {
    // A child must not wait on a lock that the parent's reader may have held at the fork.
    if (!capturing() || forks::in_child()) return;
    std::fflush(stdout);
    std::fflush(stderr);
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    read_available(r);
    then(r);
}

}  // namespace

void drain() {
    // Once noted, every print of the line looks: C code called again through a function it
    // has already looked up is not noted again.
    if (maybe_written.load(std::memory_order_relaxed)) read_now([](Reader&) {});
}

void drain_all() {
    maybe_written.store(false, std::memory_order_relaxed);
    read_now([](Reader&) {});
}

void release() {
    read_now([](Reader& r) {
        // What the decoders still hold (half a character) is dropped with them.
        r.released = true;
        ::dup2(r.saved[0], STDOUT_FILENO);
        ::dup2(r.saved[1], STDERR_FILENO);
    });
}

void write_in_child(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE && capturing()) {
            // The parent has ended: from now on this child writes where a terminal would
            // have shown it.
            ::dup2(reader().saved[0], STDOUT_FILENO);
            ::dup2(reader().saved[1], STDERR_FILENO);
            continue;
        }
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace corvane::descriptor_output
