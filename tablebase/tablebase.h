// Syzygy endgame tablebases: the interface the rest of the engine uses.
#pragma once
#include <string>

#include "board/position.h"

// The probe's own position record. Record square t is board square 63 - t (t = 0 is h1),
// so the engine's bitboards are copied unchanged.
struct TbPosition {
    Bitboard white, black;
    Bitboard kings, queens, rooks, bishops, knights, pawns;
    uint8_t rule50;
    uint8_t ep;    // record square of the en-passant target, 0 = none
    uint8_t turn;  // 1 = White to move
};

// Largest piece count (kings included) of any registered table; 0 when none.
extern int tbMaxPieces;

// SyzygyPath: release everything, register the tables found in the ';'-separated directories.
bool initTablebases(const std::string& path);

// Record of a position; the search passes rule50 = 0, the root the real counter. Both keep
// the en-passant square: at the root an en-passant capture can be the only move that keeps
// the result.
TbPosition tbPositionFrom(const Position& pos, int rule50, bool withEp);

// Win/draw/loss -2..2 for the side to move; success 0 means no answer.
int probeWdl(const TbPosition& pos, int& success);
// Signed distance to zeroing; success 0 means no answer.
int probeDtz(const TbPosition& pos, int& success);

// The move the tables choose at the root, or 0 when they do not decide. With a move, the
// root's signed distance to zeroing (as probeDtz gives it) goes to *rootDtz if asked for.
Move tablebaseRootMove(Position& pos, int* rootDtz = nullptr);
