// File access of the tables: open, map the whole file read-only, then close. A file on disk
// never ends the engine: whatever cannot be mapped is reported and then not used.
#include "tablebase/mapping.h"

#include <cstdio>

#include "platform/files.h"

// Lookup tries these directories in order and yields an open handle, which mapTableFile trades for
// a FileMapping that the caller later gives back through unmapTableFile. Failure at any stage
// comes back as a mapping with null data, the condition loadWdl and loadDtz test.
std::vector<std::string> tbPaths;

FileHandle openTableFile(const std::string& name, const char* suffix, std::string* unusable) {
    for (const std::string& dir : tbPaths) {
        const std::string path = joinPath(dir, name + suffix);
        bool missing = false;
        const FileHandle file = openReadable(path, missing);
        if (file != NO_FILE) return file;
        // A later directory can still supply the file, so this path matters only when the result
        // is NO_FILE.
        if (!missing && unusable && unusable->empty()) *unusable = path;
    }
    return NO_FILE;
}

void reportUnusable(const std::string& path) {
    std::fprintf(stderr, "Unusable table file %s: empty, unreadable or not a regular file.\n",
                 path.c_str());
    std::fflush(stderr);
}

FileMapping mapTableFile(const std::string& name, const char* suffix, bool reportMissing) {
    FileMapping mapping;
    std::string unusable;
    const FileHandle file = openTableFile(name, suffix, &unusable);
    if (file == NO_FILE) {
        // Checked before reportMissing, so an unusable .rtbz is reported although an absent one
        // stays silent.
        if (!unusable.empty()) {
            reportUnusable(unusable);
        } else if (reportMissing) {
            std::fprintf(stderr, "Could not find %s%s\n", name.c_str(), suffix);
            std::fflush(stderr);
        }
        return mapping;
    }
    FileView view;
    unsigned long error = 0;
    const MapStatus status = mapWholeFile(file, view, error);
    // Closed before status is examined, so no return below leaks the handle; a mapped view
    // outlives it.
    closeFile(file);
    if (status == MapStatus::NoMapping) {
        std::fputs("CreateFileMapping() failed.\n", stderr);
        std::fflush(stderr);
        return mapping;
    }
    if (status == MapStatus::NoView) {
        std::fprintf(stderr, "%s failed, name = %s%s, error = %lu.\n", VIEW_CALL, name.c_str(),
                     suffix, error);
        std::fflush(stderr);
        return mapping;
    }
    mapping.data = view.data;
    mapping.size = view.size;
    return mapping;
}

void unmapTableFile(FileMapping& mapping) {
    int error = 0;
    if (mapping.data && !unmapView(FileView{mapping.data, mapping.size}, error)) {
        std::fprintf(stderr, "unmap failed, error code %d", error);
        std::fflush(stderr);
    }
    // Cleared even if unmapping failed, making a repeated call harmless. Decoder pointers into the
    // old bytes are invalid from here on.
    mapping = FileMapping{};
}
