#include "core/child_output.h"

#include "core/output_queue.h"

#include <poll.h>
#include <signal.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::child_output {

namespace {

// One datagram: this header, then up to max_units UTF-16 units of the line. A line longer
// than that goes in several datagrams, joined again by sender; datagrams of one sender
// arrive in order, and each arrives whole.
struct Header {
    std::int32_t pid;
    std::uint8_t tag;
    std::uint8_t last;
    std::uint16_t unused;
};
constexpr qsizetype max_units = 16 * 1024;

int parent_end = -1;  // the parent reads here
int child_end = -1;   // children write here
std::atomic<bool> forked_child{false};
std::atomic<bool> has_forked{false};
pid_t own_pid = 0;

// Parent side. Never destroyed: the reader thread runs until the process ends.
struct Receiver {
    std::mutex mutex;
    Sink sink;
    const void* sink_owner = nullptr;
    std::map<std::int32_t, QString> partial;  // lines still arriving, by sender
    std::vector<char> buffer = std::vector<char>(sizeof(Header) + max_units * 2);
    bool reader_started = false;
};
Receiver& receiver() {
    static auto* r = new Receiver;
    return *r;
}

// Child side: made afresh in each child, since a lock the parent's threads held at the fork
// would stay held for ever.
OutputQueue* child_queue = nullptr;

void receive_available(Receiver& r) {
    for (;;) {
        const ssize_t n = ::recv(parent_end, r.buffer.data(), r.buffer.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < static_cast<ssize_t>(sizeof(Header))) return;
        Header h;
        std::memcpy(&h, r.buffer.data(), sizeof h);
        QString& line = r.partial[h.pid];
        line.append(reinterpret_cast<const QChar*>(r.buffer.data() + sizeof h),
                    static_cast<qsizetype>((n - sizeof h) / 2));
        if (!h.last) continue;
        QString text = std::move(line);
        r.partial.erase(h.pid);
        if (r.sink) r.sink(std::move(text), static_cast<LineTag>(h.tag));
    }
}

void reader_loop() {
    Receiver& r = receiver();
    for (;;) {
        pollfd p{parent_end, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::lock_guard lock(r.mutex);
        receive_available(r);
    }
}

void after_fork_in_parent() {
    if (has_forked.exchange(true)) return;
    Receiver& r = receiver();
    if (r.reader_started) return;
    r.reader_started = true;
    // The reader takes no signal: those are for Python's main thread.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread(reader_loop).detach();
    } catch (...) {
        // Without the reader, children's lines still come in with the parent's next line.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void after_fork_in_child() {
    forked_child = true;
    own_pid = ::getpid();
    child_queue = nullptr;  // the inherited one may be locked; a new one is made when needed
}

void send_datagrams(QStringView text, LineTag tag) {
    if (child_end < 0) return;
    std::vector<char> buffer(sizeof(Header) + max_units * 2);
    qsizetype from = 0;
    do {
        const qsizetype n = std::min<qsizetype>(max_units, text.size() - from);
        Header h{own_pid, static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(from + n == text.size()), 0};
        std::memcpy(buffer.data(), &h, sizeof h);
        std::memcpy(buffer.data() + sizeof h, text.constData() + from, static_cast<size_t>(n) * 2);
        const size_t size = sizeof h + static_cast<size_t>(n) * 2;
        ssize_t sent;
        do {
            sent = ::send(child_end, buffer.data(), size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0) return;  // the parent is gone: nobody is left to show it
        from += n;
    } while (from < text.size());
}

OutputQueue& queue_of_child() {
    if (!child_queue) child_queue = new OutputQueue;
    return *child_queue;
}

void send_queued() {
    const QueuedLines lines = queue_of_child().take();
    for (std::size_t i = 0; i < lines.size(); ++i) send_datagrams(lines.text(i), lines.tag(i));
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
        parent_end = fds[0];
        child_end = fds[1];
        // A child whose parent is slow to read waits, rather than losing lines; a larger
        // buffer lets short bursts through without waiting.
        const int size = 1 << 20;
        ::setsockopt(child_end, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(parent_end, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        ::pthread_atfork(nullptr, after_fork_in_parent, after_fork_in_child);
    });
}

bool in_child() {
    return forked_child.load(std::memory_order_relaxed);
}

void send_line(const QString& text, LineTag tag) {
    queue_of_child().push_line(text, tag);
    send_queued();
}

void write_stream(QStringView text, LineTag tag) {
    queue_of_child().write_stream(text, tag);
    send_queued();
}

void close_open_line() {
    queue_of_child().close_open_line();
    send_queued();
}

void set_sink(const void* owner, Sink sink) {
    Receiver& r = receiver();
    std::lock_guard lock(r.mutex);
    r.sink = std::move(sink);
    r.sink_owner = owner;
}

void clear_sink(const void* owner) {
    Receiver& r = receiver();
    std::lock_guard lock(r.mutex);
    if (r.sink_owner != owner) return;
    r.sink = nullptr;
    r.sink_owner = nullptr;
}

void drain() {
    if (!has_forked.load(std::memory_order_relaxed) || parent_end < 0) return;
    Receiver& r = receiver();
    std::lock_guard lock(r.mutex);
    receive_available(r);
}

}  // namespace corvane::child_output
