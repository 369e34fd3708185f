// Test helpers: search output captured in a temporary file, and heap search objects.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/output.h"
#include "control/threads.h"
#include "io/lines.h"
#include "search/transposition.h"

// Redirects the search output into a temporary file for the lifetime of the object.
struct OutputCapture {
    FILE* file;
    LineOutputRedirect redirect;
    OutputCapture() : file(std::tmpfile()), redirect(file) {}
    ~OutputCapture() {
        lineOutput = redirect.saved;  // before the file closes
        std::fclose(file);
    }
    std::string text() {
        std::fflush(file);
        long size = std::ftell(file);
        std::string s(size_t(size), '\0');
        std::rewind(file);
        size_t got = std::fread(&s[0], 1, s.size(), file);
        s.resize(got);
        std::fseek(file, 0, SEEK_END);
        return s;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

inline void ensureTransTable() {
    if (transTable.entryCount == 0) {
        ASSERT_TRUE(transTable.resize(16, 1));
    }
}

// A main search object on the given position, ready for think.
inline std::unique_ptr<MainSearch> mainSearchOn(const char* fen) {
    auto s = std::make_unique<MainSearch>();
    s->isMain = true;
    s->probeDepth = 1;
    EXPECT_TRUE(s->position.setFen(fen)) << fen;
    return s;
}

// A main search object without a pool whose info and bestmove lines are dropped while it
// lives, on a table of at least 1 MB.
struct SilentSearch {
    LineOutputRedirect silence{nullptr};
    std::unique_ptr<Search> search = std::make_unique<Search>();
    SilentSearch() {
        if (transTable.entryCount == 0) {
            EXPECT_TRUE(transTable.resize(1, 1));
        }
        search->isMain = true;
    }
    Search& operator*() { return *search; }
    Search* operator->() { return search.get(); }
};

inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
