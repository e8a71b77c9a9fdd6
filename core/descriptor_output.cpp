#include "core/descriptor_output.h"

#include "core/crash_lock.h"
#include "core/forks.h"

#include <QStringDecoder>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane::descriptor_output {

namespace {

struct Reader {
    std::mutex mutex;
    Sink sink;
    const void* sink_owner = nullptr;
    int master = -1;          // the terminal's side that the reader reads
    int slave = -1;           // a copy of the side 1 and 2 point at, for children that want it
    int saved[2] = {-1, -1};  // the program's own streams
    QStringDecoder decoder = QStringDecoder(QStringDecoder::Utf8);
    // Left uninitialised: a read fills a few kilobytes of it, and only those pages are ever
    // made resident (a zero-filled vector would hold all 64 KiB from the start).
    static constexpr std::size_t buffer_size = 1 << 16;
    std::unique_ptr<char[]> buffer{new char[buffer_size]};
    // Set when the windows have gone: what comes goes to the program's own stdout. Read
    // without the lock by the end of a crash.
    std::atomic<bool> released{false};
    // Nothing holds the terminal's other side any more: the reader has stopped.
    bool hung_up = false;
    // A forwarding process reads the terminal now: the reader thread stops.
    bool forwarded = false;
    // 1 and 2 were given back for an exec that may still fail.
    bool given_back = false;
    int columns = 80, rows = 24;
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

// Called with the lock held. Reads what waits; false once nobody holds the other side
// (the master then reads EIO, and poll says POLLHUP for ever).
bool read_available(Reader& r) {
    if (r.hung_up) return false;
    for (;;) {
        const ssize_t n = ::read(r.master, r.buffer.get(), Reader::buffer_size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            r.hung_up = true;
            return false;
        }
        if (r.sink && !r.released) {
            const QString text = r.decoder.decode(QByteArrayView(r.buffer.get(), n));
            if (!text.isEmpty()) r.sink(text, LineTag::None);
        } else {
            write_all(r.saved[0], r.buffer.get(), static_cast<std::size_t>(n));
        }
        // A terminal hands over a few kilobytes a read, however much waits: only "nothing
        // more" (EAGAIN, after the kernel has passed on what was written) means drained.
    }
}

void reader_loop() {
    Reader& r = reader();
    pollfd fd = {r.master, POLLIN, 0};
    for (;;) {
        fd.revents = 0;
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::lock_guard lock(r.mutex);
        if (r.forwarded) return;
        // POLLHUP alone, with nothing to read, comes back at once on every poll: whatever
        // revents says, a read tells whether anyone still writes, and the loop ends when
        // nobody can any more instead of spinning.
        if (!read_available(r)) return;
        if (fd.revents & POLLNVAL) return;
    }
}

// Bytes go through as written: no "\n" made "\r\n", no echo of what nobody typed.
void plain_terminal(int fd) {
    termios t;
    if (::tcgetattr(fd, &t) != 0) return;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ECHOCTL | ECHOKE);
    ::tcsetattr(fd, TCSANOW, &t);
}

bool open_terminal(Reader& r) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    // Not the program's controlling terminal: Ctrl+C in the terminal it was started from
    // still reaches it, and its session stays the one it was started in.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    plain_terminal(slave);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(r.columns);
    size.ws_row = static_cast<unsigned short>(r.rows);
    ::ioctl(master, TIOCSWINSZ, &size);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < 2; ++i) {
        const int target = i == 0 ? STDOUT_FILENO : STDERR_FILENO;
        r.saved[i] = ::fcntl(target, F_DUPFD_CLOEXEC, 3);
        if (r.saved[i] < 0) r.saved[i] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(slave, target);  // the copies on 1 and 2 are inherited by children, as they should be
    }
    r.master = master;
    r.slave = slave;
    forks::close_in_child(master);
    return true;
}

// What children of a terminal expect, unless the user chose otherwise: a name of a terminal
// that colours text but draws no screen (no terminal description has it, so full-screen
// programs refuse to start, while tools that colour by the name's look do colour), and
// pagers that print instead of drawing one.
void terminal_environment() {
    ::setenv("TERM", "dumb-color", 0);
    for (const char* pager : {"PAGER", "GIT_PAGER", "MANPAGER"}) ::setenv(pager, "cat", 0);
}

}  // namespace

void capture() {
    static std::once_flag once;
    std::call_once(once, [] {
        Reader& r = reader();
        forks::install();
        std::fflush(nullptr);
        if (!open_terminal(r)) return;
        terminal_environment();
        // C code's stdout is a terminal now, and line-buffered by itself; it was set up
        // before, so say it again.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        // The pythons that Python starts (subprocesses, spawn and forkserver workers) write
        // at once, so that nothing is lost when they are ended by a signal, as a pool's
        // workers are.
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

bool wait_for_more(int ms) {
    if (!capturing() || forks::in_child()) return false;
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    if (r.hung_up || r.released || r.forwarded) return false;
    pollfd fd = {r.master, POLLIN, 0};
    if (::poll(&fd, 1, ms) <= 0) return false;
    return read_available(r);
}

void drain_all() {
    maybe_written.store(false, std::memory_order_relaxed);
    read_now([](Reader&) {});
}

namespace {

// Reads the terminal until nobody holds its other side, writing everything to descriptor 1:
// the end of a forwarding process, which keeps children that outlive the program printing
// where a terminal would have shown it. Only system calls here: the process is a copy of a
// program with threads that it does not have.
[[noreturn]] void forward_until_hangup() {
    char buffer[1 << 14];
    for (;;) {
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR) ::_exit(0);
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) ::_exit(0);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ::_exit(0);
            done += w;
        }
    }
}

// Called with the lock held, 1 and 2 given back and the program's own copy of the other
// side closed: when a child still holds it, a process of its own carries what it writes.
void forward_if_held(Reader& r) {
    pollfd fd = {r.master, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0 || (fd.revents & POLLHUP)) {
        read_available(r);
        return;
    }
    // A bare copy of the process, without the handlers that a fork runs: it only reads
    // and writes, and what they would close, it closes itself.
#ifdef SYS_fork
    const long pid = ::syscall(SYS_fork);
#else
    const long pid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
#endif
    if (pid < 0) return;  // the reader thread goes on as long as the program lives
    if (pid == 0) {
        ::dup2(r.master, STDIN_FILENO);
        ::dup2(r.saved[0], STDOUT_FILENO);
        ::dup2(r.saved[1], STDERR_FILENO);
        if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
            for (int f = 3; f < 4096; ++f) ::close(f);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM}) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(sig, &dfl, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        forward_until_hangup();
    }
    r.forwarded = true;
}

}  // namespace

void release() {
    read_now([](Reader& r) {
        if (r.released) return;
        // What the decoder still holds (half a character) is dropped with it.
        r.released = true;
        r.given_back = false;
        ::dup2(r.saved[0], STDOUT_FILENO);
        ::dup2(r.saved[1], STDERR_FILENO);
        if (r.slave >= 0) ::close(r.slave);
        r.slave = -1;
        read_available(r);
        forward_if_held(r);
    });
}

void give_back_for_exec() {
    read_now([](Reader& r) {
        if (r.released || r.given_back) return;
        // What waits goes first, where it would have gone once the windows are gone.
        const bool was = r.released.exchange(true);
        read_available(r);
        r.released = was;
        ::dup2(r.saved[0], STDOUT_FILENO);
        ::dup2(r.saved[1], STDERR_FILENO);
        r.given_back = true;
    });
}

void take_back_after_exec() {
    if (!capturing() || forks::in_child()) return;
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    if (!r.given_back || r.released || r.slave < 0) return;
    ::dup2(r.slave, STDOUT_FILENO);
    ::dup2(r.slave, STDERR_FILENO);
    r.given_back = false;
}

int terminal() {
    return capturing() ? reader().slave : -1;
}

void set_terminal_size(int columns, int rows) {
    if (!capturing() || columns <= 0 || rows <= 0) return;
    Reader& r = reader();
    {
        std::lock_guard lock(r.mutex);
        if (r.columns == columns && r.rows == rows) return;
        r.columns = columns;
        r.rows = rows;
        winsize size{};
        size.ws_col = static_cast<unsigned short>(std::min(columns, 0xffff));
        size.ws_row = static_cast<unsigned short>(std::min(rows, 0xffff));
        ::ioctl(r.master, TIOCSWINSZ, &size);
    }
    // The terminal is nobody's controlling terminal, so the kernel tells no one: the
    // program's process group is the foreground a terminal would tell (its children, and
    // the program itself, as python3 in a terminal hears of it).
    ::killpg(::getpgrp(), SIGWINCH);
}

std::pair<int, int> terminal_size() {
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    return {r.columns, r.rows};
}

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::atomic<void*> crash_owner{nullptr};
std::atomic<CrashWriter> crash_writer{nullptr};
struct sigaction previous_action[NSIG];

// A crash: what the terminal still holds goes to the standard error the program was started
// with, and 1 and 2 go back there, so that the report of whoever handled the signal before
// (faulthandler's) lands there too; then that handler, and in the end the signal's own
// action, as python3 ends. Only system calls here.
void on_fatal_signal(int sig, siginfo_t*, void*) {
    static std::atomic<bool> entered{false};
    // A forked child's report belongs in its parent's window, through the terminal: only
    // the handler that was in place.
    if (forks::in_child()) {
        if (sig >= 0 && sig < NSIG) ::sigaction(sig, &previous_action[sig], nullptr);
        ::raise(sig);
        return;
    }
    if (!entered.exchange(true)) {
        Reader& r = reader();
        // The reader may be handing on what it has just read: it finishes first, or it
        // would hand it on after the window's lines were written and lose it. The thread
        // that crashed may hold the lock itself, so the wait is short.
        const auto lock = lock_for_crash(r.mutex);
        r.released = true;
        if (const CrashWriter writer = crash_writer.load()) writer(crash_owner.load(), r.saved[1]);
        static char buffer[1 << 14];
        for (int tries = 0; tries < 4096; ++tries) {
            const ssize_t n = ::read(r.master, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(r.saved[1], buffer + done, static_cast<std::size_t>(n - done));
                if (w <= 0) break;
                done += w;
            }
        }
        ::dup2(r.saved[0], STDOUT_FILENO);
        ::dup2(r.saved[1], STDERR_FILENO);
        if (sig >= 0 && sig < NSIG) ::sigaction(sig, &previous_action[sig], nullptr);
    } else {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
    }
    // Blocked while this handler runs: the handler now in place takes it once this returns
    // (a fault would also come again with the instruction that caused it).
    ::raise(sig);
}

}  // namespace

void set_crash_writer(void* owner, CrashWriter writer) {
    crash_writer = nullptr;
    crash_owner = owner;
    crash_writer = writer;
}

void clear_crash_writer(void* owner) {
    if (crash_owner.load() != owner) return;
    crash_writer = nullptr;
    crash_owner = nullptr;
}

void write_on_crash() {
    if (!capturing() || forks::in_child()) return;
    static std::once_flag stack_once;
    std::call_once(stack_once, [] {
        // A crash from running out of stack still has a stack to report on; its pages are
        // made resident only by a crash (left uninitialised, not zero-filled).
        constexpr std::size_t stack_size = 1 << 16;
        static char* stack = new char[stack_size];
        stack_t alt{};
        alt.ss_sp = stack;
        alt.ss_size = stack_size;
        ::sigaltstack(&alt, nullptr);
    });
    for (int sig : fatal_signals) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_fatal_signal) continue;
        struct sigaction mine {};
        mine.sa_sigaction = on_fatal_signal;
        mine.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&mine.sa_mask);
        previous_action[sig] = current;
        ::sigaction(sig, &mine, nullptr);
    }
}

void write_in_child(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EPIPE || errno == EIO) && capturing()) {
            // The parent has ended and nothing reads its terminal: from now on this child
            // writes where a terminal would have shown it.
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
