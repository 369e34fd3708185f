// Read-only whole-file mappings of table files, looked up in the registered directories.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

struct FileMapping {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The table directories, in the order the user gave them.
extern std::vector<std::string> tbPaths;

// Opens name + suffix in the first directory that holds it as a usable file: a regular file
// that is not empty. Whatever else carries the name (an empty file, a directory, a pipe, a
// file that cannot be opened) is passed over, and the first such path is left in `unusable`
// when it is given. Returns the open file, or NO_FILE.
FileHandle openTableFile(const std::string& name, const char* suffix,
                         std::string* unusable = nullptr);
// Maps the whole file; an empty mapping when no directory holds a usable one. A file that
// exists but cannot be mapped is reported on standard error, and so is a missing file when
// `reportMissing` is set; the engine goes on without the table either way.
FileMapping mapTableFile(const std::string& name, const char* suffix, bool reportMissing);
// Reports a table file that is there but cannot be used, on standard error.
void reportUnusable(const std::string& path);
// Unmaps and clears; reports a failure on standard error and goes on.
void unmapTableFile(FileMapping& mapping);
