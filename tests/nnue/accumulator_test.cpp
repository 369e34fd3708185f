// The accumulator kept move by move equals one computed from scratch, along random walks
// through every kind of move, both directly and through the search's lazy per-ply stack.
#include <cstring>

#include "control/search.h"
#include "control/timeman.h"
#include "io/lines.h"
#include "search/transposition.h"
#include "tests/nnue/helpers.h"

namespace {

// Compares the values byte for byte, with no tolerance: the incremental sums must be exact, since
// a small difference would be carried from move to move. Other members of the accumulator are not
// compared.
bool sameAccumulator(const Accumulator& a, const Accumulator& b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

// Puts a network in place of the active one for one test, and the old one back afterwards.
struct ActiveNetworkGuard {
    // Members are initialised before the constructor body runs, so this copies the old network
    // before the body overwrites ActiveNetwork. Assigning the new network in an earlier
    // initialiser would lose the old one.
    std::unique_ptr<Network> saved = std::make_unique<Network>(ActiveNetwork);
    bool wasEnabled = networkEnabled();
    explicit ActiveNetworkGuard(const Network& net) { ActiveNetwork = net; }
    // Runs on every way out of the test, including the early return of a failed ASSERT, so a later
    // test does not inherit the random network or the changed switch.
    ~ActiveNetworkGuard() {
        ActiveNetwork = *saved;
        setNetworkEnabled(wasEnabled);
    }
};

}  // namespace

TEST(Accumulator, MoveByMoveEqualsRefreshAlongRandomWalks) {
    const auto net = randomNetwork(11);
    auto pos = std::make_unique<Position>();
    auto parent = std::make_unique<Accumulator>();
    auto child = std::make_unique<Accumulator>();
    auto portable = std::make_unique<Accumulator>();
    auto fresh = std::make_unique<Accumulator>();
    MoveKinds kinds;
    // The generator's state lives outside the loops and is not reset, so later rounds can take
    // different moves from the same starting positions.
    uint64_t random = 5;
    for (int round = 0; round < 40; ++round) {
        for (const auto& [fen, chess960] : walkStarts()) {
            ASSERT_TRUE(pos->setFen(fen, chess960)) << fen;
            // A full computation happens on parent just once per walk. From here on it is carried
            // forward by updates alone.
            refreshAccumulator(*net, *pos, *parent);
            for (int ply = 0; ply < 80; ++ply) {
                const Move m = randomMove(*pos, random);
                if (m == NoMove) break;
                countKind(*pos, m, kinds);
                // The changes must be taken before makeMove, because they are described from the
                // position before the move; afterwards a captured piece is no longer on the board
                // to be found.
                const FeatureChanges changes = featureChangesOf(*pos, m);
                ASSERT_TRUE(pos->makeMove(m));
                // The usual and the portable update both start from the same parent and write to
                // separate targets, so each is checked against the fresh result independently of
                // the other.
                updateAccumulator(*net, *parent, changes, *child);
                updateAccumulatorPortable(*net, *parent, changes, *portable);
                refreshAccumulator(*net, *pos, *fresh);
                ASSERT_TRUE(sameAccumulator(*child, *fresh))
                    << fen << " after " << ply + 1 << " plies, move " << std::hex << m;
                ASSERT_TRUE(sameAccumulator(*portable, *fresh)) << fen;
                // The updated accumulator becomes the parent of the next ply and the old one is
                // reused as the target. Any error would therefore persist through the rest of the
                // walk, up to 80 plies.
                std::swap(parent, child);
            }
        }
    }
    // Every kind of move has been checked, many times over.
    EXPECT_GT(kinds.quiet, 5000);
    EXPECT_GT(kinds.captures, 2000);
    // The rare kinds need floors of their own: without them the comparisons could all pass on
    // walks that never reached an en passant capture or a castling move.
    EXPECT_GT(kinds.enPassant, 10);
    EXPECT_GT(kinds.queenPromotions, 10);
    EXPECT_GT(kinds.underPromotions, 10);
    EXPECT_GT(kinds.castles, 10);
    EXPECT_GT(kinds.chess960Castles, 10);
}

TEST(Accumulator, ChangesOfEachSpecialMove) {
    // From the position before the move: what leaves, what arrives.
    const struct {
        const char* fen;
        bool chess960;
        const char* move;
        // The order counts, as the lists are compared index by index: the moving piece comes
        // first, then the captured piece or the castling rook.
        std::vector<std::pair<Piece, const char*>> removed, added;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
         false,
         "e5d6",  // en passant
         {{WhitePawn, "e5"}, {BlackPawn, "d5"}},
         {{WhitePawn, "d6"}}},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
         false,
         "a7b8n",  // capture and under-promotion
         {{WhitePawn, "a7"}, {BlackRook, "b8"}},
         {{WhiteKnight, "b8"}}},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1",
         false,
         "e8c8",  // long castling
         {{BlackKing, "e8"}, {BlackRook, "a8"}},
         {{BlackKing, "c8"}, {BlackRook, "d8"}}},
        {"4k3/8/8/8/8/8/8/1R2K2R w HB - 0 1",
         true,
         "e1h1",  // Chess960, short
         {{WhiteKing, "e1"}, {WhiteRook, "h1"}},
         {{WhiteKing, "g1"}, {WhiteRook, "f1"}}},
        {"4k3/8/8/8/8/8/8/1RK5 w B - 0 1",
         true,
         "c1b1",  // Chess960: the king stays on c1
         {{WhiteKing, "c1"}, {WhiteRook, "b1"}},
         {{WhiteKing, "c1"}, {WhiteRook, "d1"}}},
    };
    // Reads just two characters, so it can be pointed into the middle of a move. For "a7b8n", the
    // start gives a7 = (8 - 7) * 8 + 0 = 8 and the start + 2 gives b8 = 1.
    auto square = [](const char* name) {
        return Square((8 - (name[1] - '0')) * 8 + name[0] - 'a');
    };
    auto pos = std::make_unique<Position>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        ASSERT_TRUE(pos->setFen(c.fen, c.chess960));
        Move move = NoMove;
        // The four promotions of a pawn share their from and to squares, so a fifth character in
        // the move text narrows the choice to the knight. Standard castling is matched by the
        // king's target square, Chess960 castling by the rook's square.
        for (Move m : legalMoves(*pos))
            if (moveFrom(m) == square(c.move) && moveTo(m) == square(c.move + 2) &&
                (c.move[4] == 0 || pieceKind(movePromotion(m)) == Knight))
                move = m;
        ASSERT_NE(move, NoMove);
        const FeatureChanges changes = featureChangesOf(*pos, move);
        // The counts are asserted first because the loops below index the change lists by the
        // expected sizes.
        ASSERT_EQ(changes.removedCount, c.removed.size());
        ASSERT_EQ(changes.addedCount, c.added.size());
        for (size_t i = 0; i < c.removed.size(); ++i) {
            EXPECT_EQ(changes.removed[i].piece, c.removed[i].first);
            EXPECT_EQ(changes.removed[i].square, square(c.removed[i].second));
        }
        for (size_t i = 0; i < c.added.size(); ++i) {
            EXPECT_EQ(changes.added[i].piece, c.added[i].first);
            EXPECT_EQ(changes.added[i].square, square(c.added[i].second));
        }
    }
}

TEST(Accumulator, SearchStackStaysExactThroughMovesNullMovesAndTakeBacks) {
    ActiveNetworkGuard guard(*randomNetwork(23));
    setNetworkEnabled(true);
    auto search = std::make_unique<Search>();
    auto fresh = std::make_unique<Accumulator>();
    uint64_t random = 99;
    // The side to move's score, as a refresh of the position gives it.
    auto expected = [&](const Position& pos) {
        // Uses the position's own side to move, since the same accumulator gives a score for
        // either side. The buffer is shared, so each call overwrites the previous refresh.
        refreshAccumulator(ActiveNetwork, pos, *fresh);
        return networkCentipawns(networkOutput(ActiveNetwork, *fresh, pos.side));
    };
    int evaluations = 0;
    for (int round = 0; round < 20; ++round) {
        for (const auto& [fen, chess960] : walkStarts()) {
            Position& pos = search->position;
            ASSERT_TRUE(pos.setFen(fen, chess960));
            // False lets the network be used; the next test shows that true forces the classical
            // evaluation.
            search->beginEvaluation(false);
            ASSERT_TRUE(search->useNetwork);
            // Down a line of up to 100 plies, evaluating now and then, so that the lazy
            // updates span several plies; then back up, evaluating at every ply.
            int ply = 0;
            // Records for each ply whether a null move led to it, since the way back needs a
            // different take-back for the two kinds. Entry 0 stays unused, because a move is
            // recorded under the ply it arrives at.
            bool nulls[STACK_SIZE] = {};
            while (ply < 100) {
                // Passing while in check would leave the king to be captured, so null moves are
                // tried only out of check, about one time in eight.
                const bool pass = !pos.inCheck() && nextRandom(random) % 8 == 0;
                if (pass) {
                    search->playNullMove(ply);
                } else {
                    const Move m = randomMove(pos, random);
                    if (m == NoMove) break;
                    ASSERT_TRUE(search->playMove(m, ply));
                }
                nulls[++ply] = pass;
                // About two plies in three go without an evaluation, which leaves gaps that the
                // next evaluation has to bridge.
                if (nextRandom(random) % 3 == 0) {
                    ASSERT_EQ(search->networkEvaluation(ply), expected(pos))
                        << fen << " ply " << ply;
                    ++evaluations;
                }
            }
            while (ply > 0) {
                // The flag is read for the ply being left, before the decrement. The evaluation
                // then belongs to the ply returned to, which may have been skipped on the way
                // down, so its accumulator may have to be made now. The loop ends with a check of
                // ply 0.
                if (nulls[ply])
                    pos.unmakeNull();
                else
                    pos.unmakeMove();
                --ply;
                ASSERT_EQ(search->networkEvaluation(ply), expected(pos)) << fen << " ply " << ply;
                ++evaluations;
            }
        }
    }
    // Guards against walks that end too early to test much.
    EXPECT_GT(evaluations, 10000);
}

TEST(Accumulator, LevelsAndTheOptionOffKeepTheClassicalEvaluation) {
    ActiveNetworkGuard guard(*randomNetwork(3));
    auto search = std::make_unique<Search>();
    ASSERT_TRUE(search->position.setFen(
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    // Taken directly from the classical evaluation, as the reference for both cases in which the
    // search must not use the network.
    const int classical = evaluate(*search->attackMaps, search->position);
    setNetworkEnabled(false);
    search->beginEvaluation(false);
    EXPECT_FALSE(search->useNetwork);
    EXPECT_EQ(search->staticEvaluation(0), classical);
    setNetworkEnabled(true);
    // The network is enabled at this point, so the argument alone has to keep the search on the
    // classical evaluation.
    search->beginEvaluation(true);
    EXPECT_FALSE(search->useNetwork);
    EXPECT_EQ(search->staticEvaluation(0), classical);
    search->beginEvaluation(false);
    EXPECT_TRUE(search->useNetwork);
    auto fresh = std::make_unique<Accumulator>();
    refreshAccumulator(ActiveNetwork, search->position, *fresh);
    // White is to move in the FEN, so the network's output is taken from White's side.
    EXPECT_EQ(search->staticEvaluation(0),
              networkCentipawns(networkOutput(ActiveNetwork, *fresh, White)));
}

TEST(Accumulator, OnlyFullStrengthSearchesWithTheNetwork) {
    ActiveNetworkGuard guard(*randomNetwork(4));
    setNetworkEnabled(true);
    ASSERT_TRUE(transTable.resize(1, 1));
    // A named object, so that the redirect lasts until the end of the test; an unnamed one would
    // be destroyed at the end of this statement.
    LineOutputRedirect silence(nullptr);
    // Either limit is enough by itself to rule out the network: the second row lowers just the
    // skill, the third just sets limitStrength.
    const struct {
        int skill;
        bool limitStrength;
        bool network;
    } cases[] = {{MaxSkillLevel, false, true}, {10, false, false}, {MaxSkillLevel, true, false}};
    for (const auto& c : cases) {
        // A new Search for each case, so useNetwork cannot be left over from the one before.
        auto search = std::make_unique<Search>();
        search->isMain = true;
        search->skillLevel = c.skill;
        search->limitStrength = c.limitStrength;
        ASSERT_TRUE(
            search->position.setFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
        SearchLimits limits;
        // Three plies keep the search short. What matters is the choice that think makes, which is
        // read from useNetwork after it returns.
        limits.depthLimit = 3;
        computeTimeBudget(limits);
        search->think(limits, 1, false);
        EXPECT_EQ(search->useNetwork, c.network) << "skill " << c.skill;
        // The search must still produce a move when it runs without the network.
        EXPECT_NE(search->bestMove, NoMove);
    }
}
