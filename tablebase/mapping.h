// Read-only whole-file mappings of table files, looked up in the registered directories.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FileMapping {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The table directories, in the order the user gave them.
extern std::vector<std::string> tbPaths;

// Opens name + suffix in the first directory that has it; returns the descriptor or -1.
int openTableFile(const std::string& name, const char* suffix);
// Maps the whole file; an empty mapping when no directory holds it. A file that exists but
// cannot be mapped (an empty file among them) ends the process with status 1.
FileMapping mapTableFile(const std::string& name, const char* suffix);
// Unmaps and clears; reports a failure on standard error and goes on.
void unmapTableFile(FileMapping& mapping);
