// Shared test set-up: global tables built once, the path of the reference data, and
// temporary directories.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "engine/startup.h"
#include "nnue/network.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/shared_data.h"

// The engine a tester is given: the POPCNT build where the processor family has one.
#ifdef DRELVA_POPCNT_ENGINE_PATH
#define DRELVA_TESTER_ENGINE_PATH DRELVA_POPCNT_ENGINE_PATH
#else
#define DRELVA_TESTER_ENGINE_PATH DRELVA_ENGINE_PATH
#endif

struct GlobalTablesEnvironment : ::testing::Environment {
    void SetUp() override { initGlobalTables(); }
};
inline ::testing::Environment* const globalTablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlobalTablesEnvironment);

// Sets which evaluation the searches of a test use, and restores the one before afterwards:
// for tests whose figures belong to one evaluation.
struct EvaluationChoice {
    bool before = networkEnabled();
    explicit EvaluationChoice(bool network) { setNetworkEnabled(network); }
    ~EvaluationChoice() { setNetworkEnabled(before); }
    EvaluationChoice(const EvaluationChoice&) = delete;
    EvaluationChoice& operator=(const EvaluationChoice&) = delete;
};

// A fresh empty directory under the temporary directory (TMPDIR, else /tmp), removed with its
// files afterwards. Its path is "" when none could be made.
struct TempDir {
    std::string path;
    TempDir() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::random_device device;
        std::mt19937_64 random(device());
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / ("drelva-test-" + std::to_string(random() % 1000000000000ULL));
            if (std::filesystem::create_directory(candidate, error)) path = candidate.string();
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return joinPath(path, name); }
    // A link to `source` named `name`, or a copy where links need rights the user may lack
    // (Windows).
    void link(const std::string& source, const std::string& name) const {
        std::error_code error;
        std::filesystem::create_symlink(source, file(name), error);
        if (error) std::filesystem::copy_file(source, file(name));
    }
};

// Writes the first `count` lines of the shared tuning positions to `file`. They come from an
// unpacked copy where the build names one (the Windows tests: wine's cmd has no xz) or the
// environment's DRELVA_TUNING_SAMPLE does, else from unpacking the shared file. False, with the
// reason, when neither serves.
inline bool tuningPositions(size_t count, const std::string& file, std::string& why) {
    const char* sample = std::getenv("DRELVA_TUNING_SAMPLE");
#ifdef DRELVA_TUNING_SAMPLE
    if (!sample || !*sample) sample = DRELVA_TUNING_SAMPLE;
#endif
    if (sample && *sample) {
        std::ifstream in(sample);
        std::ofstream out(file, std::ios::binary);
        size_t copied = 0;
        for (std::string line; copied < count && std::getline(in, line); ++copied)
            out << line << '\n';
        if (copied == count && out.flush()) return true;
        why = std::string("DRELVA_TUNING_SAMPLE ") + sample + " holds fewer than " +
              std::to_string(count) + " lines";
        return false;
    }
    const std::string data = sharedFile("tuning/positions.fen.xz");
    if (data.empty()) {
        why =
            "reference data tuning/positions.fen.xz not found (../shared is absent in a fresh "
            "clone)";
        return false;
    }
    std::string ignored;
    if (runShell("xz -dc " + shellQuote(data) + " 2>" + NULL_DEVICE + " | head -n " +
                     std::to_string(count) + " > " + shellQuote(file),
                 ignored) == 0)
        return true;
    why = "cannot unpack tuning/positions.fen.xz: xz or head is missing";
    return false;
}

// Skips the current test with a clear message when the shared file is absent.
#define REQUIRE_SHARED_FILE(var, relative)          \
    std::string var = sharedFile(relative);         \
    if (var.empty())                                \
    GTEST_SKIP() << "reference data " << (relative) \
                 << " not found (../shared is absent in a fresh clone)"
