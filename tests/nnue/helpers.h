// Shared set-up for the network tests: deterministic random networks and a random walk
// through positions rich in special moves.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/random.h"
#include "nnue/accumulator.h"
#include "nnue/inference.h"
#include "tests/support.h"

// A network of random weights from a seed. `spread` bounds the input weights; the output
// weights use the whole range the format allows (|w2| < 128), so that the output layer's
// 16-bit products and the clamp at QA are all exercised.
inline std::unique_ptr<Network> randomNetwork(uint64_t seed, int spread = 40) {
    auto net = std::make_unique<Network>();
    uint64_t state = seed;
    auto between = [&state](int low, int high) {
        return low + int(nextRandom(state) % uint64_t(high - low + 1));
    };
    for (int16_t& w : net->w1)
        w = static_cast<int16_t>(between(-spread, spread));
    for (int16_t& b : net->b1)
        b = static_cast<int16_t>(between(-100, 300));
    for (int16_t& w : net->w2)
        w = static_cast<int16_t>(between(-127, 127));
    net->b2 = between(-50000, 50000);
    return net;
}

// Every 16-bit value anywhere: accumulators that wrap, products that wrap, sums that wrap.
inline std::unique_ptr<Network> wildNetwork(uint64_t seed) {
    auto net = std::make_unique<Network>();
    uint64_t state = seed;
    auto any16 = [&state] { return static_cast<int16_t>(nextRandom(state) & 0xFFFF); };
    for (int16_t& w : net->w1)
        w = any16();
    for (int16_t& b : net->b1)
        b = any16();
    for (int16_t& w : net->w2)
        w = any16();
    net->b2 = static_cast<int32_t>(nextRandom(state));
    return net;
}

// Starting points of the walks: every special move is near in at least one of them.
inline const std::vector<std::pair<std::string, bool>>& walkStarts() {
    static const std::vector<std::pair<std::string, bool>> starts = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
        // Both castlings for both sides, captures, en passant soon.
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        // Promotions and capture-promotions for both sides.
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false},
        // En passant at once.
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
        // Chess960: king and rooks off their usual files, castling as the king taking a rook.
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
        {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", true},
        {"rkbbnnqr/pppppppp/8/8/8/8/PPPPPPPP/RKBBNNQR w HAha - 0 1", true},
    };
    return starts;
}

// What kinds of move a walk has played.
struct MoveKinds {
    int quiet = 0, captures = 0, enPassant = 0, queenPromotions = 0, underPromotions = 0;
    int castles = 0, chess960Castles = 0;
};

// The legal moves of the position, the special ones first.
inline std::vector<Move> legalMoves(Position& pos) {
    MoveList list;
    generateAll(pos, list);
    std::vector<Move> moves;
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!pos.makeMove(list[i])) continue;
        pos.unmakeMove();
        moves.push_back(list[i]);
    }
    return moves;
}

inline bool isCastle(const Position& pos, Move m) {
    const Color c = pos.side;
    return pieceKind(movePiece(m)) == King &&
           (pos.board[moveTo(m)] == (Rook | c) || m == CastleMoves[c][0] || m == CastleMoves[c][1]);
}

inline bool isSpecial(const Position& pos, Move m) {
    return isCapture(m) || isPromotion(m) || isCastle(pos, m);
}

// Notes the kind of m, played from pos.
inline void countKind(const Position& pos, Move m, MoveKinds& kinds) {
    if (isCastle(pos, m))
        ++(pos.chess960 ? kinds.chess960Castles : kinds.castles);
    else if (isPromotion(m))
        ++(pieceKind(movePromotion(m)) == Queen ? kinds.queenPromotions : kinds.underPromotions);
    else if (isCapture(m) && moveTo(m) == pos.ep && pieceKind(movePiece(m)) == Pawn)
        ++kinds.enPassant;
    else if (isCapture(m))
        ++kinds.captures;
    else
        ++kinds.quiet;
}

// A random legal move, a special one half of the time when there is one.
inline Move randomMove(Position& pos, uint64_t& random) {
    const std::vector<Move> moves = legalMoves(pos);
    if (moves.empty()) return NoMove;
    std::vector<Move> special;
    for (Move m : moves)
        if (isSpecial(pos, m)) special.push_back(m);
    if (!special.empty() && nextRandom(random) % 2 == 0)
        return special[nextRandom(random) % special.size()];
    return moves[nextRandom(random) % moves.size()];
}
