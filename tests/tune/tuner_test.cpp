// The tuner in this process: the positions file, the pooled error, the K fit, the descent,
// the progress line and the weights file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/params.h"
#include "eval/tables.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"
#include "tune/optimiser.h"
#include "tune/pool.h"
#include "tune/positions.h"

namespace {

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string w; in >> w;)
        result.push_back(w);
    return result;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TuningRecord record(const std::string& fen, double result) {
    TuningRecord r{};
    r.result = result;
    fen.copy(r.fen, fen.size());
    return r;
}

// The black king on e8 and `piece` on square `s` (ranks 2 to 5), with the white king on e1
// unless the piece is the white king itself.
std::string pieceFen(int s, char side, char piece = 'N') {
    std::string rows[8] = {"4k3", "8", "8", "8", "8", "8", "8", piece == 'K' ? "8" : "4K3"};
    std::string row;
    int column = s % 8;
    if (column > 0) row += char('0' + column);
    row += piece;
    if (column < 7) row += char('0' + 7 - column);
    rows[s / 8] = row;
    std::string fen;
    for (int r = 0; r < 8; ++r)
        fen += rows[r] + (r < 7 ? "/" : "");
    return fen + " " + side + " - - 0 1";
}

// Runs each test in a fresh directory, since the tuner writes its files to the working one.
struct InTempDir : ::testing::Test {
    TempDir dir;
    std::string previous;
    void SetUp() override {
        previous = std::filesystem::current_path().string();
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::current_path(dir.path);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        deriveEvalTables(std::vector<int32_t>(DefaultWeights, DefaultWeights + WEIGHT_COUNT));
    }
};

using LoadPositions = InTempDir;

TEST_F(LoadPositions, ResultsDuplicatesAndLengths) {
    const std::string fen127 = std::string(119, 'x') + " w - - 0";  // 127 characters
    ASSERT_EQ(fen127.size(), 127u);
    writeFile("positions.fen",
              "1 8/8/8/8/8/8/8/K6k w - - 0 1\n"
              "0 8/8/8/8/8/8/8/K6k w - - 0 1\n"  // repeated FEN: skipped
              "= 8/8/8/8/8/8/8/K6k b - - 0 1\n"
              "0 8/8/8/8/8/8/8/K6k w - - 0 2\n"
              "= " +
                  fen127 +
                  "\n"
                  "1\n");  // single character
    std::vector<TuningRecord> positions = loadPositions();
    ASSERT_EQ(positions.size(), 5u);
    EXPECT_EQ(positions[0].result, 1.0);
    EXPECT_STREQ(positions[0].fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(positions[1].result, 0.5);
    EXPECT_STREQ(positions[1].fen, "8/8/8/8/8/8/8/K6k b - - 0 1");
    EXPECT_EQ(positions[2].result, 0.0);
    EXPECT_EQ(positions[3].fen, fen127);
    EXPECT_STREQ(positions[4].fen, "");
    EXPECT_EQ(positions[4].result, 1.0);
}

TEST_F(LoadPositions, MissingFileGivesNoPositions) {
    EXPECT_TRUE(loadPositions().empty());
    EXPECT_TRUE(loadPositions("no-such-file.fen").empty());
}

TEST(ComputeError, TwelveEqualChunksAndTheRemainderUnused) {
    std::vector<TuningRecord> positions;
    for (int i = 0; i < 25; ++i)
        positions.push_back(record(pieceFen(24 + i, i % 2 ? 'b' : 'w'), i % 3 * 0.5));
    positions[24].result = positions[24].result == 1.0 ? 0.0 : 1.0;  // would move the mean

    TuningPool pool;
    const double K = 1.3;
    Position pos;
    AttackMaps maps;
    std::string buffer;
    // Two positions per worker, averaged per worker, then over the twelve workers.
    double expected = 0;
    for (int w = 0; w < 12; ++w) {
        double sum = 0;
        for (int j = 0; j < 2; ++j)
            sum += positionError(positions[size_t(2 * w + j)], K, pos, maps, buffer);
        expected += sum / 2;
    }
    expected /= 12;
    double all = expected * 24;
    all = (all + positionError(positions[24], K, pos, maps, buffer)) / 25;
    ASSERT_NE(all, expected) << "the 25th position must make a difference if it were used";

    EXPECT_DOUBLE_EQ(computeError(pool, positions, K), expected);
    // The same again: the workers start each computation from a clean result.
    EXPECT_DOUBLE_EQ(computeError(pool, positions, K), expected);
    positions.resize(11);
    EXPECT_EQ(computeError(pool, positions, K), 0.0);
    positions.clear();
    EXPECT_EQ(computeError(pool, positions, K), 0.0);
}

TEST(PositionError, EvaluationIsTurnedToWhitesView) {
    // Black is a queen up with Black to move: the evaluation favours the side to move, and
    // the logistic must favour Black, so a Black win is the better prediction.
    Position pos;
    AttackMaps maps;
    std::string buffer;
    ASSERT_TRUE(pos.setFen("3qk3/8/8/8/8/8/8/4K3 b - - 0 1"));
    ASSERT_GT(evaluate(maps, pos), 0);
    const std::string fen = "3qk3/8/8/8/8/8/8/4K3 b - - 0 1";
    const double blackWon = positionError(record(fen, 0.0), 1.0, pos, maps, buffer);
    const double whiteWon = positionError(record(fen, 1.0), 1.0, pos, maps, buffer);
    EXPECT_LT(blackWon, 0.25);
    EXPECT_GT(whiteWon, 0.25);
    // The mirrored position with White to move scores the same, from the other side.
    const std::string mirrored = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    EXPECT_NEAR(positionError(record(mirrored, 1.0), 1.0, pos, maps, buffer), blackWon, 0.02);
    // A draw against any evaluation but 0 costs something.
    EXPECT_GT(positionError(record(fen, 0.5), 1.0, pos, maps, buffer), 0.0);
}

using FitK = InTempDir;

TEST_F(FitK, FlatErrorWalksToTheLastPointOfEveryPass) {
    // With every weight 0, bare kings evaluate to 0, so p = 1/2 for any K and every point
    // ties; ties go to the later point.
    deriveEvalTables(std::vector<int32_t>(WEIGHT_COUNT, 0));
    std::vector<TuningRecord> positions;
    for (int i = 0; i < 24; ++i)
        positions.push_back(record(pieceFen(24 + i, 'w', 'K'), 1.0));
    Position pos;
    AttackMaps maps;
    std::string buffer;
    ASSERT_EQ(positionError(positions[0], 3.0, pos, maps, buffer), 0.25);

    TuningPool pool;
    ::testing::internal::CaptureStdout();
    const double K = fitK(pool, positions);
    const std::string out = ::testing::internal::GetCapturedStdout();

    std::istringstream lines(out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "calculate optimal K:");
    // Each pass walks to its upper end by repeated addition of the step. From the second
    // pass on the sums fall just short of the end, so one more point is tried, and that last
    // point, a step beyond the end, wins the tie.
    const char* expected[10] = {"10.000000", "11.100000", "11.210000", "11.221000", "11.222100",
                                "11.222210", "11.222221", "11.222222", "11.222222", "11.222222"};
    for (int pass = 0; pass < 10; ++pass) {
        ASSERT_TRUE(std::getline(lines, line)) << "pass " << pass;
        EXPECT_EQ(line, std::string("K = ") + expected[pass] + " E = 0.250000");
    }
    EXPECT_FALSE(std::getline(lines, line));
    // The K in use is the last best point minus the last step.
    EXPECT_DOUBLE_EQ(K, 11.222222208999955);
}

// A separable error with its minimum at `target`: every weight can be fitted on its own.
struct Bowl {
    std::vector<int32_t> target;
    int calls = 0;
    double operator()(const std::vector<int32_t>& w) {
        ++calls;
        double e = 0;
        for (size_t i = 0; i < w.size(); ++i)
            e += double(w[i] - target[i]) * (w[i] - target[i]);
        return e;
    }
};

using TuneParameter = InTempDir;

TEST_F(TuneParameter, EachWeightMovesAtMostOneStepPerCall) {
    Bowl bowl{std::vector<int32_t>(WEIGHT_COUNT, 0)};
    bowl.target[10] = 3;   // +1 helps
    bowl.target[11] = -2;  // +1 hurts, -1 helps
    bowl.target[12] = 0;   // nothing helps
    std::vector<int32_t> working(WEIGHT_COUNT, 0);
    TrialError error = [&bowl](const std::vector<int32_t>& w) { return bowl(w); };

    ::testing::internal::CaptureStdout();
    std::vector<int32_t> improved = tuneParameter(error, working, 1, 10, 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(improved.size(), size_t(WEIGHT_COUNT));
    EXPECT_EQ(improved[10], 1);
    EXPECT_EQ(improved[11], -1);
    EXPECT_EQ(improved[12], 0);
    // Start, +1 on 10 (kept), +1 and -1 on 11, +1 and -1 on 12.
    EXPECT_EQ(bowl.calls, 6);
    // Two progress lines, each ended by a carriage return, and the file with the best so far.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 2);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    EXPECT_NE(out.find(paramLabel(11) + " = -1          \r"), std::string::npos) << out;
    ASSERT_EQ(readLines("drelva.txt").size(), size_t(PARAM_COUNT));

    // From the target nothing improves: the result is empty and the file is not rewritten.
    std::remove("drelva.txt");
    working = bowl.target;
    EXPECT_TRUE(tuneParameter(error, working, 1, 10, 3).empty());
    EXPECT_FALSE(std::ifstream("drelva.txt").good());
}

TEST_F(TuneParameter, EqualErrorIsRejected) {
    // +1 ties with the start, -1 is better: only -1 is kept. A flat error keeps nothing.
    std::vector<int32_t> working(WEIGHT_COUNT, 0);
    TrialError tieUp = [](const std::vector<int32_t>& w) { return w[5] == -1 ? 0.5 : 1.0; };
    ::testing::internal::CaptureStdout();
    std::vector<int32_t> improved = tuneParameter(tieUp, working, 1, 5, 1);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(improved.empty());
    EXPECT_EQ(improved[5], -1);
    TrialError flat = [](const std::vector<int32_t>&) { return 1.0; };
    EXPECT_TRUE(tuneParameter(flat, working, 1, 0, 20).empty());
}

TEST_F(TuneParameter, AnEpochPassesEachParameterUntilItStopsImproving) {
    Bowl bowl{std::vector<int32_t>(Weights.begin(), Weights.end())};
    const ParamDescriptor& first = ParamTable[0];
    const ParamDescriptor& last = ParamTable[PARAM_COUNT - 1];
    bowl.target[size_t(first.offset)] += 4;
    bowl.target[size_t(first.offset + first.length - 1)] -= 3;
    bowl.target[size_t(last.offset)] = -7;
    std::vector<int32_t> working = Weights;
    std::vector<TuningRecord> positions;
    TrialError error = [&bowl](const std::vector<int32_t>& w) { return bowl(w); };

    ::testing::internal::CaptureStdout();
    runEpoch(error, working, positions, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("epoch 1\n", 0), 0u);
    EXPECT_EQ(working, bowl.target);
    // The file holds the best weights, and the epoch's copy is the same bytes.
    std::vector<std::string> file = readLines("drelva.txt");
    ASSERT_EQ(file.size(), size_t(PARAM_COUNT));
    EXPECT_EQ(words(file[PARAM_COUNT - 1]).at(1), std::to_string(bowl.target[size_t(last.offset)]));
    EXPECT_EQ(readLines("drelva.txt_1"), file);
}

TEST_F(TuneParameter, EpochWithoutImprovementLeavesAnEmptyCopy) {
    std::vector<int32_t> working = Weights;
    std::vector<TuningRecord> positions;
    TrialError flat = [](const std::vector<int32_t>&) { return 0.0; };
    ::testing::internal::CaptureStdout();
    runEpoch(flat, working, positions, 1);
    runEpoch(flat, working, positions, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "epoch 1\nepoch 2\n");
    EXPECT_FALSE(std::ifstream("drelva.txt").good());
    for (const char* copy : {"drelva.txt_1", "drelva.txt_2"}) {
        std::ifstream in(copy, std::ios::binary);
        ASSERT_TRUE(in.good()) << copy;
        EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof()) << copy;
    }
}

using WeightsFile = InTempDir;

TEST_F(WeightsFile, OneLinePerParameterWithItsValues) {
    std::vector<int32_t> weights(DefaultWeights, DefaultWeights + WEIGHT_COUNT);
    int pawn = -1, biColor = -1;
    for (int p = 0; p < PARAM_COUNT; ++p) {
        if (std::string(ParamTable[p].name) == "Mid_Pawn") pawn = p;
        if (std::string(ParamTable[p].name) == "Mid_PawnOnBiColor") biColor = p;
    }
    ASSERT_GE(pawn, 0);
    ASSERT_GE(biColor, 0);
    weights[size_t(ParamTable[pawn].offset + 3)] = -123;

    writeWeights(weights, "weights.txt");
    std::vector<std::string> lines = readLines("weights.txt");
    ASSERT_EQ(lines.size(), size_t(PARAM_COUNT));
    for (int p = 0; p < PARAM_COUNT; ++p) {
        std::vector<std::string> w = words(lines[size_t(p)]);
        ASSERT_EQ(w.size(), size_t(ParamTable[p].length) + 1) << ParamTable[p].name;
        EXPECT_EQ(w[0], ParamTable[p].name);
        for (int j = 0; j < ParamTable[p].length; ++j)
            EXPECT_EQ(w[size_t(j) + 1], std::to_string(weights[size_t(ParamTable[p].offset + j)]));
    }
    EXPECT_EQ(words(lines[size_t(pawn)]).size(), 65u);
    EXPECT_EQ(words(lines[size_t(pawn)])[4], "-123");
    EXPECT_EQ(words(lines[size_t(biColor)]).size(), 2u);
    // Rewriting truncates.
    writeWeights(weights, "weights.txt");
    EXPECT_EQ(readLines("weights.txt").size(), size_t(PARAM_COUNT));
    // A file that cannot be created is skipped silently.
    writeWeights(weights, "no-such-dir/weights.txt");
}

TEST(ProgressLine, FieldsAndPadding) {
    const std::string label = paramLabel(9);
    EXPECT_EQ(progressLine(0.1, 0.09, 65, 9, 3, 101),
              "00:01:05       0.090000 -10 % [3] " + label + " = 101          \r");
    EXPECT_EQ(progressLine(0.1, 0.0812345, 3725, 9, 1, -5),
              "01:02:05       0.0812345 -18.7655 % [1] " + label + " = -5          \r");
    // The clock stays right-aligned on every line, not only the first.
    EXPECT_EQ(progressLine(0.5, 0.25, 5, 9, 1, 0).substr(0, 8), "00:00:05");
    EXPECT_EQ(progressLine(0.5, 0.25, 5, 9, 1, 0).substr(8, 15), "       0.250000");
}

TEST(Shuffle, SamePermutationEveryTime) {
    std::vector<TuningRecord> a, b;
    for (int i = 0; i < 50; ++i) {
        a.push_back(record(std::to_string(i), 0));
        b.push_back(record(std::to_string(i), 0));
    }
    shufflePositions(a);
    shufflePositions(b);
    bool moved = false;
    for (int i = 0; i < 50; ++i) {
        EXPECT_STREQ(a[size_t(i)].fen, b[size_t(i)].fen);
        moved = moved || std::string(a[size_t(i)].fen) != std::to_string(i);
    }
    EXPECT_TRUE(moved);
}

}  // namespace
