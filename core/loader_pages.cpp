#include "core/loader_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace corvane::loader_pages {

namespace {

// The count of objects added and removed when the tables were last given back.
std::atomic<unsigned long long> released_at{0};

std::uintptr_t page_size() {
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

struct Object {
    const dl_phdr_info* info;

    // The segment loaded read-only from the file that holds [start, end), if there is one.
    bool in_read_only_segment(std::uintptr_t start, std::uintptr_t end) const {
        bool inside = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& p = info->dlpi_phdr[i];
            const std::uintptr_t from = info->dlpi_addr + p.p_vaddr;
            const std::uintptr_t to = from + p.p_memsz;
            if (p.p_type == PT_GNU_RELRO && start < to && from < end) return false;
            if (p.p_type != PT_LOAD || start < from || end > to) continue;
            // Only the part backed by the file (not the zero-filled tail), never writable.
            if ((p.p_flags & PF_W) != 0 || end > from + p.p_filesz) return false;
            inside = true;
        }
        return inside;
    }

    // A table's address as the dynamic section gives it: the loader turns most of them into
    // addresses when it reads the section, but not those of a section it cannot write (the
    // kernel's vDSO); either way the table must lie in one of the object's segments.
    bool locate(ElfW(Addr) value, std::size_t size, std::uintptr_t& start) const {
        for (const std::uintptr_t candidate :
             {std::uintptr_t(value), std::uintptr_t(info->dlpi_addr + value)})
            if (in_read_only_segment(candidate, candidate + size)) {
                start = candidate;
                return true;
            }
        return false;
    }
};

void add_whole_pages(std::vector<Range>& ranges, std::uintptr_t start, std::size_t size) {
    const std::uintptr_t mask = page_size() - 1;
    const std::uintptr_t from = (start + mask) & ~mask;
    const std::uintptr_t to = (start + size) & ~mask;
    if (to > from) ranges.push_back({from, to - from});
}

int collect(dl_phdr_info* info, std::size_t, void* data) {
    auto& ranges = *static_cast<std::vector<Range>*>(data);
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (!dynamic) return 0;
    ElfW(Addr) rela = 0, rel = 0, relr = 0, plt = 0;
    std::size_t rela_size = 0, rel_size = 0, relr_size = 0, plt_size = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_TEXTREL:
                return 0;  // the loader writes into its code: none of its pages is left alone
            case DT_FLAGS:
                if (d->d_un.d_val & DF_TEXTREL) return 0;
                break;
            case DT_RELA:
                rela = d->d_un.d_ptr;
                break;
            case DT_RELASZ:
                rela_size = d->d_un.d_val;
                break;
            case DT_REL:
                rel = d->d_un.d_ptr;
                break;
            case DT_RELSZ:
                rel_size = d->d_un.d_val;
                break;
            case 36 /* DT_RELR */:
                relr = d->d_un.d_ptr;
                break;
            case 35 /* DT_RELRSZ */:
                relr_size = d->d_un.d_val;
                break;
            case DT_JMPREL:
                plt = d->d_un.d_ptr;
                break;
            case DT_PLTRELSZ:
                plt_size = d->d_un.d_val;
                break;
            default:
                break;
        }
    }
    const Object object{info};
    for (const auto& [value, size] : {std::pair{rela, rela_size}, std::pair{rel, rel_size},
                                      std::pair{relr, relr_size}, std::pair{plt, plt_size}}) {
        std::uintptr_t start = 0;
        if (value != 0 && size != 0 && object.locate(value, size, start))
            add_whole_pages(ranges, start, size);
    }
    return 0;
}

unsigned long long loader_generation() {
    unsigned long long generation = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* data) {
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
                *static_cast<unsigned long long*>(data) = info->dlpi_adds + info->dlpi_subs;
            return 1;  // the counts are the same in every entry: the first one tells
        },
        &generation);
    return generation;
}

}  // namespace

std::vector<Range> relocation_tables() {
    std::vector<Range> ranges;
    dl_iterate_phdr(collect, &ranges);
    return ranges;
}

std::size_t release_relocation_tables() {
    released_at = loader_generation();
    std::size_t released = 0;
    for (const Range& range : relocation_tables())
        if (::madvise(reinterpret_cast<void*>(range.start), range.length, MADV_DONTNEED) == 0)
            released += range.length;
    return released;
}

bool loaded_objects_changed() {
    return loader_generation() != released_at;
}

}  // namespace corvane::loader_pages
