// Shared test set-up: global tables built once, and the path of the reference data.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/startup.h"

struct GlobalTablesEnvironment : ::testing::Environment {
    void SetUp() override { initGlobalTables(); }
};
inline ::testing::Environment* const globalTablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlobalTablesEnvironment);

// Path of a file under the shared reference data, or "" when it is not there.
inline std::string sharedFile(const std::string& relative) {
    const char* env = std::getenv("DRELVA_SHARED_DIR");
    std::string dir = env && *env ? env : DRELVA_SHARED_DIR;
    std::string path = dir + "/" + relative;
    std::ifstream probe(path);
    return probe ? path : std::string();
}

// Directory of the reference Syzygy tables, or "" when the shared data is absent.
inline std::string tableDirectory() {
    std::string probe = sharedFile("syzygy/KQvK.rtbw");
    return probe.empty() ? std::string() : probe.substr(0, probe.rfind('/'));
}

// Skips the current test with a clear message when the shared file is absent.
#define REQUIRE_SHARED_FILE(var, relative)                                              \
    std::string var = sharedFile(relative);                                             \
    if (var.empty()) GTEST_SKIP() << "reference data " << (relative)                    \
                                  << " not found (../shared is absent in a fresh clone)"
