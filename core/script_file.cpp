#include "core/script_file.h"

#include "core/text_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <cstdint>
#include <new>
#include <vector>

namespace corvane {

namespace {

std::string os_error(int err, const std::filesystem::path& path) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.native() + "'";
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

constexpr size_t chunk_size = 4u << 20;

std::string too_large(const std::filesystem::path& path) {
    return "file too large for a script (more than " + std::to_string(max_script_bytes >> 20) + " MiB): '" +
           path.native() + "'";
}

}  // namespace

QString display_path(const std::filesystem::path& path) {
    return QString::fromUtf8(path.native().data(), static_cast<qsizetype>(path.native().size()));
}

ScriptText read_script_text(const std::filesystem::path& path) {
    ScriptText out;
    // Non-blocking open: a FIFO with no writer must not hang the window.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        out.error = os_error(errno, path);
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = os_error(errno, path);
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        out.error = os_error(EISDIR, path);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        // Devices and pipes may never end (/dev/zero) or never answer (a FIFO).
        out.error = "not a regular file: '" + path.native() + "'";
        return out;
    }
    // A script is lines to run one by one; a file beyond the bound (a sparse file of many
    // gigabytes, say) is refused before a byte of it is read.
    if (static_cast<std::uintmax_t>(st.st_size) > max_script_bytes) {
        out.error = too_large(path);
        return out;
    }
    try {
        // Read and decoded in bounded pieces, so the bytes are never held whole beside their
        // text, and nothing is reserved ahead for a size the file only claims to have.
        Utf8StrictDecoder decoder;
        std::vector<char> buffer(std::min<size_t>(chunk_size, static_cast<size_t>(st.st_size) + 1));
        std::uintmax_t total = 0;
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                out.error = os_error(errno, path);
                return out;
            }
            if (got == 0) break;
            total += static_cast<std::uintmax_t>(got);
            if (total > max_script_bytes) {  // grew while being read
                out.error = too_large(path);
                return out;
            }
            if (!decoder.feed(std::string_view(buffer.data(), static_cast<size_t>(got)))) break;
        }
        if (!decoder.finish()) {
            out.error = *decoder.error();
            return out;
        }
        out.text = decoder.take_text();
    } catch (const std::bad_alloc&) {
        out.text.clear();
        out.error = "not enough memory to read '" + path.native() + "'";
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace corvane
