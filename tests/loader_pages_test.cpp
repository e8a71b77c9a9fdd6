// The relocation tables of the loaded libraries are given back whole-page only, keep their
// contents, and the program goes on loading, binding and unwinding as before.
#include "core/loader_pages.h"

#include <gtest/gtest.h>

#include <QString>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// How many pages of the range are mapped into this process now (/proc/self/pagemap).
std::size_t present_pages(const loader_pages::Range& range) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t present = 0;
    for (std::uintptr_t at = range.start; at < range.start + range.length; at += page) {
        std::uint64_t entry = 0;
        if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(at / page * sizeof entry)) == sizeof entry &&
            (entry >> 63) != 0)
            ++present;
    }
    ::close(fd);
    return present;
}

// The permissions and the file of the mapping that holds the address (/proc/self/maps).
std::string mapping_of(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string span, permissions, offset, device, inode, path;
        fields >> span >> permissions >> offset >> device >> inode >> path;
        const auto dash = span.find('-');
        const auto from = std::stoull(span.substr(0, dash), nullptr, 16);
        const auto to = std::stoull(span.substr(dash + 1), nullptr, 16);
        if (address >= from && address < to) return permissions + " " + path;
    }
    return {};
}

std::vector<unsigned char> copy_of(const loader_pages::Range& range) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(range.start);
    return {bytes, bytes + range.length};
}

}  // namespace

TEST(LoaderPages, WholeReadOnlyPagesOfLibraries) {
    const std::vector<loader_pages::Range> ranges = loader_pages::relocation_tables();
    ASSERT_FALSE(ranges.empty());
    const long page = ::sysconf(_SC_PAGESIZE);
    std::size_t total = 0;
    bool qt_core_seen = false;
    for (const loader_pages::Range& range : ranges) {
        EXPECT_EQ(range.start % page, 0u);
        EXPECT_EQ(range.length % page, 0u);
        EXPECT_GT(range.length, 0u);
        const std::string first = mapping_of(range.start), last = mapping_of(range.start + range.length - 1);
        // One read-only private mapping of a file, from the table's first page to its last.
        EXPECT_EQ(first.substr(0, 4), "r--p") << first;
        EXPECT_NE(first.find('/'), std::string::npos) << first;
        EXPECT_EQ(first, last);
        qt_core_seen = qt_core_seen || first.find("libQt6Core") != std::string::npos;
        total += range.length;
    }
    EXPECT_TRUE(qt_core_seen);
    EXPECT_GT(total, 256u * 1024);  // Qt Core's tables alone are larger
}

TEST(LoaderPages, ReleasedPagesGoAndKeepContents) {
    if (::access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no /proc/self/pagemap to look at";
    const std::vector<loader_pages::Range> ranges = loader_pages::relocation_tables();
    ASSERT_FALSE(ranges.empty());
    // Read, each page is mapped (again, after an earlier release).
    std::vector<std::vector<unsigned char>> contents;
    for (const loader_pages::Range& range : ranges) contents.push_back(copy_of(range));
    std::size_t present_before = 0;
    for (const loader_pages::Range& range : ranges) present_before += present_pages(range);
    ASSERT_GT(present_before, 0u);

    EXPECT_GE(loader_pages::release_relocation_tables(), ranges.size() * ::sysconf(_SC_PAGESIZE));
    std::size_t present_after = 0;
    for (const loader_pages::Range& range : ranges) present_after += present_pages(range);
    EXPECT_EQ(present_after, 0u);

    // Read again, each page comes back from the file as it was.
    for (std::size_t i = 0; i < ranges.size(); ++i) EXPECT_EQ(copy_of(ranges[i]), contents[i]) << i;
}

TEST(LoaderPages, LoadingAndUnwindingGoOn) {
    loader_pages::release_relocation_tables();
    EXPECT_FALSE(loader_pages::loaded_objects_changed());
    // A library loaded now is relocated against the libraries already there.
    void* library = ::dlopen("libbz2.so.1.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    EXPECT_TRUE(loader_pages::loaded_objects_changed());
    using Version = const char* (*)();
    auto version = reinterpret_cast<Version>(::dlsym(library, "BZ2_bzlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::strlen(version()), 0u);
    EXPECT_GT(loader_pages::release_relocation_tables(), 0u);
    EXPECT_FALSE(loader_pages::loaded_objects_changed());
    ::dlclose(library);
    // Calls into the libraries, and an exception unwound through them.
    EXPECT_EQ(QString::number(42).toStdString(), "42");
    EXPECT_THROW(
        {
            std::string text = "x";
            text.at(5);
        },
        std::out_of_range);
}
