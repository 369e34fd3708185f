// Shared set-up of the tablebase tests: where the reference tables are, temporary directories
// with links or altered copies of them, and a position record from a FEN.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/position.h"
#include "tablebase/tablebase.h"
#include "tests/support.h"

// Directory of the reference tables, or "" when the shared data is absent.
inline std::string tableDir() { return tableDirectory(); }

#define REQUIRE_TABLES(var)       \
    std::string var = tableDir(); \
    if (var.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)"

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Position record of a FEN as the probes see it, en-passant square included.
inline TbPosition recordOf(const std::string& fen, int rule50 = 0) {
    static Position pos;
    EXPECT_TRUE(pos.setFen(fen)) << fen;
    return tbPositionFrom(pos, rule50, true);
}

// Silences the registry's "Found N tablebases." line and returns it.
inline std::string initQuietly(const std::string& path) {
    testing::internal::CaptureStdout();
    initTablebases(path);
    return testing::internal::GetCapturedStdout();
}

// The root's choice for a FEN, 0 when the tables do not decide.
inline Move tbRootMoveOfFen(const std::string& fen) {
    static Position pos;
    EXPECT_TRUE(pos.setFen(fen)) << fen;
    return tablebaseRootMove(pos);
}
