// File access of the tables: open + fstat + mmap of the whole file, then close.
#include "tablebase/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::vector<std::string> tbPaths;

int openTableFile(const std::string& name, const char* suffix) {
    for (const std::string& dir : tbPaths) {
        std::string path = dir + "/" + name + suffix;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return -1;
}

FileMapping mapTableFile(const std::string& name, const char* suffix) {
    FileMapping mapping;
    int fd = openTableFile(name, suffix);
    if (fd < 0) return mapping;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        // The size stage of the mapping: an empty file cannot be mapped.
        std::fputs("mmap() failed.\n", stderr);
        std::exit(1);
    }
    void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "mmap() failed, name = %s%s, error = %lu.\n", name.c_str(), suffix,
                     (unsigned long)errno);
        std::exit(1);
    }
    ::close(fd);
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
