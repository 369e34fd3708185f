// Search output. Every line is built whole and then sent with sendLine, so that lines of the
// two writing threads (command loop and main search) never interleave within a line.
#include "control/output.h"

#include "board/movegen.h"
#include "board/notation.h"
#include "control/search.h"
#include "io/lines.h"
#include "search/score.h"

// Magnitudes from MateInMaxPly up are read as mates, where the distance below MateValue counts
// half-moves. Halving it and adding one gives full moves: MateValue - 3 becomes 3 / 2 + 1 = 2, so
// "score mate 2", or "score mate -2" when the score is negative.
std::string scoreText(int score) {
    int magnitude = score < 0 ? -score : score;
    if (magnitude < MateInMaxPly) return "score cp " + std::to_string(score);
    int movesToMate = (MateValue - magnitude) / 2 + 1;
    return std::string("score mate ") + (score < 0 ? "-" : "") + std::to_string(movesToMate);
}

std::string infoLine(int depth, int selDepth, int score, const Move* pv, int pvLength,
                     Move bestMove, uint64_t nodes, uint64_t tbHits, uint64_t nps, uint32_t elapsed,
                     int multiPv, std::optional<Wdl> wdl, ScoreKind kind) {
    std::string line = "info depth " + std::to_string(depth);
    line += " seldepth " + std::to_string(selDepth);
    if (multiPv != 0) line += " multipv " + std::to_string(multiPv);
    if (kind != ScoreKind::NoScore) {
        line += " " + scoreText(score);
        if (kind == ScoreKind::LowerBound) line += " lowerbound";
        if (kind == ScoreKind::UpperBound) line += " upperbound";
        if (wdl)
            line += " wdl " + std::to_string(wdl->win) + " " + std::to_string(wdl->draw) + " " +
                    std::to_string(wdl->loss);
    }
    line += " time " + std::to_string(elapsed);
    line += " nodes " + std::to_string(nodes);
    line += " tbhits " + std::to_string(tbHits);
    // A rate of 0 means none has been measured yet, so the field is left out rather than shown as
    // zero.
    if (nps != 0) line += " nps " + std::to_string(nps);
    // The moves run to the end of the line, so every other field has to be added before this one.
    line += " pv";
    if (pvLength > 0)
        for (int i = 0; i < pvLength; ++i)
            line += " " + moveToUci(pv[i]);
    else
        line += " " + moveToUci(bestMove);
    return line;
}

void printInfo(int depth, int selDepth, int score, const Move* pv, int pvLength, Move bestMove,
               uint64_t nodes, uint64_t tbHits, uint64_t nps, uint32_t elapsed, int multiPv,
               std::optional<Wdl> wdl, ScoreKind kind) {
    sendLine(infoLine(depth, selDepth, score, pv, pvLength, bestMove, nodes, tbHits, nps, elapsed,
                      multiPv, wdl, kind));
}

// Plays the line on the position itself and then takes it back. Only moves that makeMove accepted
// are counted, so the count is also the number of moves to undo.
int reachableLength(Position& pos, const Move* pv, int pvLength) {
    int length = 0;
    while (length < pvLength && pos.makeMove(pv[length])) {
        ++length;
        // Tested after the move is counted, so the move that ends the game stays in the line: with
        // fifty at 99, a quiet first move gives length 1.
        if (pos.fifty >= 100 || pos.repetitions() >= 3) break;
    }
    for (int i = 0; i < length; ++i)
        pos.unmakeMove();
    return length;
}

std::string bestMoveLine(Position& pos, Move best, Move ponder) {
    // There is nothing to play (mate or stalemate at the root): say so in the form GUIs
    // accept, and never look for a reply to a move that does not exist.
    if (best == 0) return "bestmove (none)";
    std::string line = "bestmove " + moveToUci(best);
    if (ponder == 0 && pos.makeMove(best)) {
        MoveList replies;
        generateAll(pos, replies);
        int found = 0;
        // Each legal reply overwrites the one before, so the second wins, a single one stands, and
        // with none ponder stays 0 and the field is omitted.
        for (uint64_t i = 0; i < replies.count && found < 2; ++i) {
            if (!pos.makeMove(replies[i])) continue;
            ponder = replies[i];
            ++found;
            pos.unmakeMove();
        }
        // Takes back the best move itself, which the condition above has played; the replies were
        // undone inside the loop.
        pos.unmakeMove();
    }
    if (ponder != 0) line += " ponder " + moveToUci(ponder);
    return line;
}

void printBestMove(Position& pos, Move best, Move ponder) {
    sendLine(bestMoveLine(pos, best, ponder));
}

GameResult gameResult(Position& pos, Move& bestMove) {
    MoveList list;
    generateAll(pos, list);
    int legal = 0;
    // Two legal moves are enough to tell a forced move from a choice, so the count stops there.
    for (uint64_t i = 0; i < list.count && legal < 2; ++i) {
        if (!pos.makeMove(list[i])) continue;
        ++legal;
        bestMove = list[i];
        pos.unmakeMove();
    }

    if (pos.pieceCount[WhitePawn] == 0 && pos.pieceCount[BlackPawn] == 0 &&
        pos.material[White] < 5 && pos.material[Black] < 5)
        return {true, "1/2-1/2", "{Insufficient material}", legal};
    // Mate and stalemate come before the fifty-move test, so a mate given on the hundredth
    // half-move still wins.
    if (legal == 0) {
        // The side to move is the one mated, so Black to move means 1-0.
        if (pos.inCheck())
            return pos.side == Black ? GameResult{true, "1-0", "{White mates}", 0}
                                     : GameResult{true, "0-1", "{Black mates}", 0};
        return {true, "1/2-1/2", "{Stalemate}", 0};
    }
    // The counter is in half-moves, so 100 stands for fifty moves by each side.
    if (pos.fifty >= 100) return {true, "1/2-1/2", "{Fifty moves rule}", legal};
    if (pos.repetitions() >= 3) return {true, "1/2-1/2", "{Threefold repetition}", legal};
    return {false, "", "", legal};
}

void printResult(const char* result, const char* comment) {
    sendLine(std::string(result) + " " + comment + "\n");
}
