// Shared test set-up: global tables built once, the path of the reference data, and
// temporary directories.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/startup.h"
#include "tests/shared_data.h"

struct GlobalTablesEnvironment : ::testing::Environment {
    void SetUp() override { initGlobalTables(); }
};
inline ::testing::Environment* const globalTablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlobalTablesEnvironment);

// A fresh empty directory under the temporary directory (TMPDIR, else /tmp), removed with its
// files afterwards. Its path is "" when none could be made.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "drelva-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    void link(const std::string& source, const std::string& name) const {
        std::filesystem::create_symlink(source, file(name));
    }
};

// Skips the current test with a clear message when the shared file is absent.
#define REQUIRE_SHARED_FILE(var, relative)          \
    std::string var = sharedFile(relative);         \
    if (var.empty())                                \
    GTEST_SKIP() << "reference data " << (relative) \
                 << " not found (../shared is absent in a fresh clone)"
