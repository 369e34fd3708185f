// The engine's network evaluation against the trainer's models of the same network: the
// file the trainer writes, read by the engine, scores every position exactly as the trainer's
// integer reference says, and within the quantisation error of the float model it was
// rounded from.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/random.h"
#include "nnue/accumulator.h"
#include "nnue/inference.h"
#include "nnue/network.h"
#include "train/network.h"
#include "train/records.h"

namespace {

// The position as a data record would carry it to the trainer.
DataPosition asDataPosition(const Position& pos) {
    uint8_t record[DATA_RECORD_BYTES];
    DataPosition data{};
    EXPECT_TRUE(encodeDataRecord(pos.board, pos.side, 0, 1, pos.fifty, record));
    EXPECT_TRUE(decodeDataRecord(record, data));
    return data;
}

// Positions of random legal games, standard and Chess960.
std::vector<std::pair<std::string, bool>> randomGamePositions(int games, uint64_t seed) {
    const std::pair<const char*, bool> starts[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
    };
    std::vector<std::pair<std::string, bool>> fens;
    uint64_t state = seed;
    Position pos;
    for (int game = 0; game < games; ++game) {
        const auto& start = starts[game % 3];
        EXPECT_TRUE(pos.setFen(start.first, start.second));
        for (int ply = 0; ply < 60; ++ply) {
            MoveList list;
            generateAll(pos, list);
            std::vector<Move> legal;
            for (uint64_t i = 0; i < list.count; ++i)
                if (pos.makeMove(list[i])) {
                    pos.unmakeMove();
                    legal.push_back(list[i]);
                }
            if (legal.empty()) break;
            pos.makeMove(legal[nextRandom(state) % legal.size()]);
            fens.emplace_back(positionToFen(pos), start.second);
        }
    }
    return fens;
}

}  // namespace

TEST(TrainerAgreement, EngineScoresAsTheTrainersModels) {
    FloatNetwork floatNet = randomNetwork(NETWORK_HIDDEN, 11);
    // Biases that put many neurons inside SCReLU's bend and a non-zero output offset.
    uint64_t state = 5;
    for (float& b : floatNet.b1)
        b = float(nextRandom(state) % 600) / 1000.0f;
    floatNet.b2 = 0.05f;
    clipNetwork(floatNet);
    const IntegerNetwork quantised = quantiseNetwork(floatNet);
    const std::vector<uint8_t> file = networkFileBytes(quantised);
    auto engineNet = std::make_unique<Network>();
    ASSERT_EQ(readNetwork(file.data(), file.size(), *engineNet), NetworkError::None);

    std::vector<DataPosition> positions;
    Position pos;
    auto acc = std::make_unique<Accumulator>();
    for (const auto& [fen, chess960] : randomGamePositions(30, 3)) {
        ASSERT_TRUE(pos.setFen(fen, chess960)) << fen;
        const DataPosition data = asDataPosition(pos);
        refreshAccumulator(*engineNet, pos, *acc);
        const int64_t engine = networkCentipawns(networkOutput(*engineNet, *acc, pos.side));
        ASSERT_EQ(engine, integerCentipawns(quantised, data)) << fen;
        positions.push_back(data);
    }
    ASSERT_GT(positions.size(), 1000u);
    // Rounding w1 at 1/510 and w2 at 1/128 moves a score by a few centipawns.
    const QuantisationError error = quantisationError(floatNet, quantised, positions);
    EXPECT_LT(error.mean, 8.0);
    EXPECT_LT(error.max, 40.0);
    EXPECT_GT(error.max, 0.0);  // the float model really is the unrounded one
}
