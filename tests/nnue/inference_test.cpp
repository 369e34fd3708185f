// The output layer: a hand-worked network, colour symmetry, and the vector and portable
// arithmetic giving the same integers.
#include <cstring>

#include "tests/eval/helpers.h"
#include "tests/nnue/helpers.h"

namespace {

// Positions along random walks from every start, as FEN placements.
std::vector<std::string> walkPositions(int perStart, uint64_t seed) {
    std::vector<std::string> fens;
    auto pos = std::make_unique<Position>();
    uint64_t random = seed;
    for (const auto& [fen, chess960] : walkStarts()) {
        EXPECT_TRUE(pos->setFen(fen, chess960));
        for (int i = 0; i < perStart; ++i) {
            const Move m = randomMove(*pos, random);
            if (m == NoMove) break;
            pos->makeMove(m);
            fens.push_back(placementFen(*pos));
        }
    }
    return fens;
}

int64_t scoreOf(const Network& net, const Position& pos, Accumulator& acc) {
    refreshAccumulator(net, pos, acc);
    return networkOutput(net, acc, pos.side);
}

}  // namespace

TEST(Inference, HandWorkedNetwork) {
    // White: king e1, pawn e2; Black: king e8. Neuron 0 is clamped at QA in both halves;
    // neuron 1 at 0; neuron 2 sees White's own pawn on e2 from White's side only; neuron 3
    // has an output weight beyond the trained range, so that 255 * 200 wraps in 16 bits
    // to -14536.
    auto net = std::make_unique<Network>();
    std::memset(net.get(), 0, sizeof *net);
    net->b1[0] = 300;
    net->w2[0] = 100;
    net->b1[1] = -20;
    net->w2[1] = 127;
    net->w1[featureIndex(White, WhitePawn, 52) * NETWORK_HIDDEN + 2] = 200;  // e2
    net->w2[2] = 127;
    net->b1[3] = 255;
    net->w2[NETWORK_HIDDEN + 3] = 200;
    const struct {
        const char* fen;
        int32_t b2;
        int64_t output;
        int64_t centipawns;
    } cases[] = {
        // (255*100)*255 + (200*127)*200 + (-14536)*255 = 7875820; / 255 = 30885, + b2.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 1000, 31885, 781},     // 31885 * 400 / 16320
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", -40000, -9115, -223},  // truncated toward zero
        // Black to move: the pawn neuron is in the opponent's half, whose weight is 0.
        // 6502500 - 3706680 = 2795820; / 255 = 10964.
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 1000, 11964, 293},
    };
    auto acc = std::make_unique<Accumulator>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        net->b2 = c.b2;
        auto pos = positionFromFen(c.fen);
        refreshAccumulator(*net, *pos, *acc);
        EXPECT_EQ(networkOutput(*net, *acc, pos->side), c.output);
        EXPECT_EQ(networkOutputPortable(*net, *acc, pos->side), c.output);
        EXPECT_EQ(networkCentipawns(c.output), c.centipawns);
    }
}

TEST(Inference, ColourMirroredPositionsScoreAlike) {
    auto original = std::make_unique<Position>();
    auto twin = std::make_unique<Position>();
    auto acc = std::make_unique<Accumulator>();
    int compared = 0;
    for (uint64_t seed : {1, 2, 3}) {
        const auto net = randomNetwork(seed);
        for (const std::string& fen : walkPositions(60, seed)) {
            ASSERT_TRUE(original->setFen(fen));
            ASSERT_TRUE(twin->setFen(mirrorFen(fen))) << fen;
            ASSERT_EQ(scoreOf(*net, *original, *acc), scoreOf(*net, *twin, *acc)) << fen;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

TEST(Inference, VectorAndPortableArithmeticAgree) {
    auto pos = std::make_unique<Position>();
    auto vector = std::make_unique<Accumulator>();
    auto portable = std::make_unique<Accumulator>();
    // Trained-like weights, and weights of any 16-bit value, where every sum wraps.
    for (uint64_t seed : {7, 8}) {
        for (const auto& net : {randomNetwork(seed, 2000), wildNetwork(seed)}) {
            for (const std::string& fen : walkPositions(40, seed)) {
                ASSERT_TRUE(pos->setFen(fen));
                refreshAccumulator(*net, *pos, *vector);
                refreshAccumulatorPortable(*net, *pos, *portable);
                ASSERT_EQ(0, std::memcmp(vector->values, portable->values, sizeof vector->values));
                for (Color side : {White, Black})
                    ASSERT_EQ(networkOutput(*net, *vector, side),
                              networkOutputPortable(*net, *vector, side))
                        << fen;
            }
        }
    }
    // Accumulators of any values at all.
    const auto net = wildNetwork(9);
    uint64_t random = 17;
    for (int round = 0; round < 2000; ++round) {
        for (auto& half : vector->values)
            for (int16_t& v : half)
                v = static_cast<int16_t>(nextRandom(random) & 0xFFFF);
        for (Color side : {White, Black})
            ASSERT_EQ(networkOutput(*net, *vector, side),
                      networkOutputPortable(*net, *vector, side));
    }
}
