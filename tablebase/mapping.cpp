// File access of the tables: open + fstat + mmap of the whole file, then close. A file on disk
// never ends the engine: whatever cannot be mapped is reported and then not used.
#include "tablebase/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::vector<std::string> tbPaths;

int openTableFile(const std::string& name, const char* suffix, std::string* unusable) {
    for (const std::string& dir : tbPaths) {
        std::string path = dir + "/" + name + suffix;
        // Non-blocking, so that a pipe carrying a table's name cannot hold up the open.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR && unusable && unusable->empty())
                *unusable = path;
            continue;
        }
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return fd;
        ::close(fd);
        if (unusable && unusable->empty()) *unusable = path;
    }
    return -1;
}

void reportUnusable(const std::string& path) {
    std::fprintf(stderr, "Unusable table file %s: empty, unreadable or not a regular file.\n",
                 path.c_str());
    std::fflush(stderr);
}

FileMapping mapTableFile(const std::string& name, const char* suffix, bool reportMissing) {
    FileMapping mapping;
    std::string unusable;
    int fd = openTableFile(name, suffix, &unusable);
    if (fd < 0) {
        if (!unusable.empty()) {
            reportUnusable(unusable);
        } else if (reportMissing) {
            std::fprintf(stderr, "Could not find %s%s\n", name.c_str(), suffix);
            std::fflush(stderr);
        }
        return mapping;
    }
    struct stat st;
    void* view = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    else
        errno = EINVAL;  // emptied since it was opened
    const int error = errno;
    ::close(fd);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "mmap() failed, name = %s%s, error = %lu.\n", name.c_str(), suffix,
                     (unsigned long)error);
        std::fflush(stderr);
        return mapping;
    }
    mapping.data = static_cast<const uint8_t*>(view);
    mapping.size = size_t(st.st_size);
    return mapping;
}

void unmapTableFile(FileMapping& mapping) {
    if (mapping.data && ::munmap(const_cast<uint8_t*>(mapping.data), mapping.size) != 0) {
        std::fprintf(stderr, "unmap failed, error code %d", errno);
        std::fflush(stderr);
    }
    mapping = FileMapping{};
}
