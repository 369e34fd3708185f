// Colour symmetry: a position and its colour-mirrored twin evaluate alike, except where the
// knight outpost rule treats the colours differently.
#include <fstream>

#include "board/movegen.h"
#include "tests/eval/helpers.h"

namespace {

bool occupied(const Position& pos, int row, int file, Piece piece) {
    return row >= 0 && row < 8 && file >= 0 && file < 8 && pos.board[row * 8 + file] == piece;
}

// The outpost bonus for a knight backed from behind asks for a knight behind a White knight but
// a rook behind a Black one, so mirroring changes the value when exactly one of the two stands
// behind a knight on an outpost of a file without own pawns.
bool outpostAsymmetry(const Position& pos) {
    for (int s = 0; s < 64; ++s) {
        const Piece p = pos.board[s];
        if (pieceKind(p) != Knight) continue;
        const Color c = pieceColor(p);
        const int row = squareRow(s), file = squareColumn(s);
        const int back = c == White ? 1 : -1;  // row step towards the knight's own side
        const Piece ownPawn = makePiece(Pawn, c), enemyPawn = makePiece(Pawn, c ^ 1);

        // Attacked by an own pawn now.
        if (!occupied(pos, row + back, file - 1, ownPawn) &&
            !occupied(pos, row + back, file + 1, ownPawn))
            continue;
        // No enemy pawn ahead on an adjacent file, which could one day attack the square.
        bool attackable = false;
        for (int r = row - back; r >= 0 && r < 8; r -= back)
            attackable |=
                occupied(pos, r, file - 1, enemyPawn) || occupied(pos, r, file + 1, enemyPawn);
        if (attackable) continue;
        bool ownPawnOnFile = false, knightBehind = false, rookBehind = false;
        for (int r = 0; r < 8; ++r)
            ownPawnOnFile |= occupied(pos, r, file, ownPawn);
        for (int r = row + back; r >= 0 && r < 8; r += back) {
            knightBehind |= occupied(pos, r, file, makePiece(Knight, c));
            rookBehind |= occupied(pos, r, file, makePiece(Rook, c));
        }
        if (!ownPawnOnFile && knightBehind != rookBehind) return true;
    }
    return false;
}

struct MirrorCheck {
    Position original;
    Position twin;
    AttackMaps maps;
    int compared = 0;
    int excluded = 0;

    void check(const std::string& context) {
        const std::string fen = placementFen(original);
        ASSERT_TRUE(twin.setFen(mirrorFen(fen))) << fen;
        if (outpostAsymmetry(original)) {
            ++excluded;
            return;
        }
        ++compared;
        ASSERT_EQ(evaluate(maps, original), evaluate(maps, twin)) << fen << " from " << context;
    }

    // The position itself and every position a few legal plies further along one line.
    void walk(const std::string& fen, int depth) {
        ASSERT_TRUE(original.setFen(fen)) << fen;
        walkFrom(fen, depth);
    }

    void walkFrom(const std::string& context, int depth) {
        check(context);
        if (depth == 0) return;
        MoveList list;
        generateAll(original, list);
        int played = 0;
        // Follow a few moves spread over the list, so that captures, checks and quiet
        // moves all occur.
        for (uint64_t i = 0; i < list.count && played < 3; i += 1 + list.count / 3) {
            if (!original.makeMove(list[i])) continue;
            ++played;
            walkFrom(context, depth - 1);
            original.unmakeMove();
        }
    }
};

std::vector<std::string> readFens(const std::string& path) {
    std::vector<std::string> fens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find(';'));
        if (!line.empty()) fens.push_back(line);
    }
    return fens;
}

}  // namespace

TEST(MirrorHelpers, MirrorFenFlipsBoardColoursAndSide) {
    EXPECT_EQ("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR b kqKQ e6 0 1",
              mirrorFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1"));
    EXPECT_EQ("4k3/8/8/8/8/8/8/4K3 b - - 0 1", mirrorFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
}

TEST(MirrorHelpers, OutpostAsymmetryIsRecognised) {
    const struct {
        const char* fen;
        bool asymmetric;
    } cases[] = {
        {"4k3/8/8/3N4/4P3/3N4/8/4K3 w - - 0 1", true},
        {"4k3/8/8/3N4/4P3/3R4/8/4K3 w - - 0 1", true},
        {"4k3/8/8/3N4/4P3/3N4/8/3RK3 w - - 0 1", false},  // both behind: same either way
        {"4k3/8/8/3N4/4P3/8/8/4K3 w - - 0 1", false},
        {"4k3/2p5/8/3N4/4P3/3N4/8/4K3 w - - 0 1", false},
        {"4k3/8/3r4/4p3/3n4/8/8/4K3 w - - 0 1", true},
    };
    for (const auto& c : cases) {
        auto pos = positionFromFen(c.fen);
        EXPECT_EQ(c.asymmetric, outpostAsymmetry(*pos)) << c.fen;
    }
}

TEST(Mirror, AsymmetricOutpostsReallyDiffer) {
    // The positions excluded below do evaluate differently from their twins.
    MirrorCheck m;
    const std::string fen = "4k3/8/8/3N4/4P3/3N4/8/4K3 w - - 0 1";
    ASSERT_TRUE(m.original.setFen(fen));
    ASSERT_TRUE(m.twin.setFen(mirrorFen(fen)));
    EXPECT_NE(evaluate(m.maps, m.original), evaluate(m.maps, m.twin));
}

TEST(Mirror, PerftSuitePositionsAndTheirContinuations) {
    REQUIRE_SHARED_FILE(path, "perft/standard.epd");
    auto m = std::make_unique<MirrorCheck>();
    const std::vector<std::string> fens = readFens(path);
    ASSERT_EQ(47u, fens.size());
    for (const std::string& fen : fens)
        m->walk(fen, 4);
    EXPECT_GT(m->compared, 2000);
    EXPECT_LT(m->excluded, m->compared / 10);
}

TEST(Mirror, OpeningPositionsAndTheirContinuations) {
    REQUIRE_SHARED_FILE(path, "openings/openings-8ply.epd");
    auto m = std::make_unique<MirrorCheck>();
    const std::vector<std::string> fens = readFens(path);
    ASSERT_EQ(1000u, fens.size());
    for (const std::string& fen : fens)
        m->walk(fen, 2);
    EXPECT_GT(m->compared, 10000);
    EXPECT_LT(m->excluded, m->compared / 10);
}
