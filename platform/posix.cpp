// The platform layer on Linux and other POSIX systems.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"

// Anonymous private mappings: the kernel hands out zero pages on first touch, so a table
// that is never written costs no memory, and munmap returns it whatever the allocator's
// thresholds would have done.

size_t systemPageSize() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

void* mapPages(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmapPages(void* block, size_t bytes) { munmap(block, bytes); }

bool dropPages(void* begin, size_t bytes) {
#ifdef __linux__
    // Dropped pages of a private anonymous mapping read as zero again on Linux; other systems
    // may keep their contents, so there the caller writes the zeros.
    return madvise(begin, bytes, MADV_DONTNEED) == 0;
#else
    (void)begin;
    (void)bytes;
    return false;
#endif
}

void* mapAlignedPages(size_t bytes, size_t alignment) {
    // Map one alignment more than needed, then give back what lies before the first boundary
    // and after the block; only address space is spent on the slack, never memory.
    void* mapped = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(mapped);
    const uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t tail = start + bytes + alignment - (aligned + bytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // A kernel without transparent huge pages, or with them switched off, refuses: the
    // ordinary pages serve as well, only with more address translation misses.
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    return directory + PATH_SEPARATOR + name;
}

FileHandle openReadable(const std::string& path, bool& missing) {
    // Non-blocking, so that a pipe carrying the name cannot hold up the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return NO_FILE;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return fd;
    ::close(fd);
    missing = false;
    return NO_FILE;
}

void closeFile(FileHandle file) {
    if (file != NO_FILE) ::close(int(file));
}

const char* const VIEW_CALL = "mmap()";

MapStatus mapWholeFile(FileHandle file, FileView& view, unsigned long& error) {
    struct stat st;
    void* mapped = MAP_FAILED;
    if (::fstat(int(file), &st) == 0 && st.st_size > 0)
        mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, int(file), 0);
    else
        errno = EINVAL;  // emptied since it was opened
    if (mapped == MAP_FAILED) {
        error = (unsigned long)errno;
        return MapStatus::NoView;
    }
    view.data = static_cast<const uint8_t*>(mapped);
    view.size = size_t(st.st_size);
    return MapStatus::Mapped;
}

bool unmapView(const FileView& view, int& error) {
    if (::munmap(const_cast<uint8_t*>(view.data), view.size) == 0) return true;
    error = errno;
    return false;
}

bool makeNamedPipe(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

std::FILE* createUniqueFile(const std::string& prefix, std::string& path, std::string& error) {
    std::vector<char> pattern(prefix.begin(), prefix.end());
    const char suffix[] = "XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);  // with its NUL
    const int fd = mkstemp(pattern.data());
    path.clear();
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    path = pattern.data();
    std::FILE* file = fdopen(fd, "w");
    if (!file) {
        error = std::strerror(errno);
        ::close(fd);
        std::remove(path.c_str());
    }
    return file;
}

bool syncAndClose(std::FILE* file, std::string& error) {
    bool written = !std::ferror(file);
    // The data reaches the disk before the new name does, so that a crash of the machine
    // cannot leave the name on an empty file either.
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) error = std::strerror(errno);
    return written;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
    // mkstemp creates the file for its owner alone; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(from.c_str(), 0666 & ~mask);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

namespace {

void (*stopHandler)() = nullptr;

extern "C" void onStopSignal(int signal) {
    stopHandler();
    std::signal(signal, SIG_DFL);
}

}  // namespace

void onConsoleStop(void (*handler)()) {
    stopHandler = handler;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}
#endif
