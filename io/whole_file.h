// Output files written whole: the text goes to a temporary file beside the target, which is
// renamed over the target only once everything is written and closed. An interrupted run
// leaves the target as it was (absent, or its previous complete version), never half a file.
#pragma once
#include <cstdio>
#include <string>

struct WholeFile {
    std::FILE* file = nullptr;  // the temporary file, open for writing
    std::string target;
    std::string temporary;  // TARGET.partial-XXXXXX in the target's directory

    WholeFile() = default;
    ~WholeFile();  // a file neither committed nor discarded is discarded
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Creates the temporary file; false (with the reason in `error`) when it cannot.
    bool open(const std::string& name, std::string& error);
    // Closes the temporary file (a write or close failure keeps the target as it was) and
    // renames it to the target. False, with the reason, when any step failed; the temporary
    // file is then removed.
    bool commit(std::string& error);
    // Closes and removes the temporary file; the target is not touched.
    void discard();
};

// Writes the bytes as a whole file: all of them under the name, or nothing (with the reason).
bool writeWholeFile(const std::string& name, const void* bytes, size_t count, std::string& error);
