#include "io/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

WholeFile::~WholeFile() { discard(); }

bool WholeFile::open(const std::string& name, std::string& error) {
    discard();
    target = name;
    std::vector<char> pattern(name.begin(), name.end());
    const char suffix[] = ".partial-XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);  // with its NUL
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot create a file beside " + name + ": " + std::strerror(errno);
        return false;
    }
    temporary = pattern.data();
    file = fdopen(fd, "w");
    if (!file) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        ::close(fd);
        std::remove(temporary.c_str());
        temporary.clear();
        return false;
    }
    return true;
}

bool WholeFile::commit(std::string& error) {
    if (!file && temporary.empty()) {
        error = "no file open";
        return false;
    }
    bool written = true;
    if (file) {
        written = !std::ferror(file);
        // The data reaches the disk before the new name does, so that a crash of the machine
        // cannot leave the name on an empty file either.
        written = std::fflush(file) == 0 && written;
        written = fsync(fileno(file)) == 0 && written;
        written = std::fclose(file) == 0 && written;
        file = nullptr;
    }
    if (!written) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // mkstemp creates the file for its owner alone; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + target + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

void WholeFile::discard() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
}

bool writeWholeFile(const std::string& name, const void* bytes, size_t count, std::string& error) {
    WholeFile file;
    if (!file.open(name, error)) return false;
    std::fwrite(bytes, 1, count, file.file);
    return file.commit(error);
}
