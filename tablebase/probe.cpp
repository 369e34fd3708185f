// WDL and DTZ probes on position records.
#include "tablebase/probe.h"

#include <algorithm>

#include "board/bitops.h"
#include "tablebase/format.h"
#include "tablebase/moves.h"
#include "tablebase/registry.h"

namespace {

// Which stored side and colour orientation answer the record.
struct Orientation {
    bool colourSwap;  // the table's first side is Black in this position
    int variant;      // 0 = the table's first side is to move
};

Orientation orientationOf(const TbPosition& pos, bool symmetric, bool keyDiffers) {
    if (symmetric) return {pos.turn == 0, 0};
    bool firstToMove = keyDiffers ? pos.turn == 0 : pos.turn == 1;
    return {keyDiffers, firstToMove ? 0 : 1};
}

Bitboard piecesOfCode(const TbPosition& pos, uint8_t code, bool colourSwap) {
    bool second = ((code >> 3) & 1) != colourSwap;
    Bitboard side = second ? pos.black : pos.white;
    switch (code & 7) {
    case TbPawn: return side & pos.pawns;
    case TbKnight: return side & pos.knights;
    case TbBishop: return side & pos.bishops;
    case TbRook: return side & pos.rooks;
    case TbQueen: return side & pos.queens;
    case TbKing: return side & pos.kings;
    default: return 0;
    }
}

// Writes the squares of the codes from position `from` on; false unless exactly the table's
// pieces are found.
bool fillSquares(const TbPosition& pos, const uint8_t* codes, int from, int n, bool colourSwap,
                 int mirror, uint8_t* p) {
    int i = from;
    while (i < n) {
        Bitboard b = piecesOfCode(pos, codes[i], colourSwap);
        if (!b) return false;
        for (; b; b &= b - 1) {
            if (i >= n) return false;
            p[i++] = uint8_t(__builtin_ctzll(b) ^ mirror);
        }
    }
    return true;
}

// Leading pawns into p[0..]; returns the file section, or -1 when the count does not fit.
int fillLeadingPawns(const TbPosition& pos, const TbMaterial& m, uint8_t leadingCode,
                     bool colourSwap, uint8_t* p) {
    Bitboard b = piecesOfCode(pos, leadingCode, colourSwap);
    if (popCount(b) != m.pawns[0]) return -1;
    int mirror = colourSwap ? 56 : 0;
    for (int i = 0; b; b &= b - 1)
        p[i++] = uint8_t(__builtin_ctzll(b) ^ mirror);
    return pawnFileOf(m.pawns[0], p);
}

// Index of the record in one section once its leading pawns (if any) are placed.
uint64_t sectionIndex(const TbPosition& pos, const TbMaterial& m, const TableSection& s,
                      bool colourSwap, uint8_t* p) {
    const int n = m.pieceTotal;
    uint64_t index;
    if (m.hasPawns) {
        if (!fillSquares(pos, s.layout.pieces, m.pawns[0], n, colourSwap, colourSwap ? 56 : 0, p))
            return UINT64_MAX;
        index = encodePawn(s.layout, n, m.pawns, p);
    } else {
        if (!fillSquares(pos, s.layout.pieces, 0, n, colourSwap, 0, p)) return UINT64_MAX;
        index = encodePiece(s.layout, n, m.encType, p);
    }
    return index < s.layout.tableSize ? index : UINT64_MAX;
}

// Loads the entry on first use. Loading is serialised; the ready flag is published with
// release order so that a thread that sees it also sees the finished decoders.
bool ensureLoaded(TbHashSlot* slot, uint64_t key) {
    TbEntry* entry = slot->entry;
    if (entry->ready.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(tbMutex);
    if (entry->ready.load(std::memory_order_acquire)) return true;
    if (slot->key.load(std::memory_order_relaxed) != key) return false;
    if (!loadWdl(*entry)) {
        slot->key.store(0, std::memory_order_relaxed);  // never try this key again
        return false;
    }
    entry->ready.store(1, std::memory_order_release);
    return true;
}

DtzCacheSlot* findDtz(uint64_t key) {
    int found = -1;
    if (dtzCache[0].key1 != 0 && (dtzCache[0].key1 == key || dtzCache[0].key2 == key)) found = 0;
    for (int i = 1; found < 0 && i < DTZ_CACHE_SIZE; i++)
        if (dtzCache[i].key1 != 0 && dtzCache[i].key1 == key) found = i;
    if (found < 0) {
        TbEntry* wdl = findEntry(key);
        if (!wdl || wdl->dtzFailed) return nullptr;
        releaseDtz(dtzCache[DTZ_CACHE_SIZE - 1].entry);
        std::move_backward(dtzCache, dtzCache + DTZ_CACHE_SIZE - 1, dtzCache + DTZ_CACHE_SIZE);
        DtzCacheSlot& front = dtzCache[0];
        front.key1 = wdl->key;
        front.key2 = materialKeyOfCounts(wdl->material.count, true);
        front.entry = nullptr;
        DtzEntry* entry = new DtzEntry;
        entry->material = wdl->material;
        if (loadDtz(*entry)) {
            front.entry = entry;
        } else {
            // Reported once by the loader; the material is not tried again.
            releaseDtz(entry);
            wdl->dtzFailed = true;
        }
        return &dtzCache[0];
    }
    if (found > 0) std::rotate(dtzCache, dtzCache + found, dtzCache + found + 1);
    return &dtzCache[0];
}

}  // namespace

int wdlToDtz(int wdl) {
    static const int Table[5] = {-1, -101, 0, 101, 1};
    return Table[wdl + 2];
}

TbPosition tbPositionFrom(const Position& pos, int rule50, bool withEp) {
    TbPosition r;
    r.white = pos.colorBB[White];
    r.black = pos.colorBB[Black];
    r.kings = pos.pieceBB[WhiteKing] | pos.pieceBB[BlackKing];
    r.queens = pos.pieceBB[WhiteQueen] | pos.pieceBB[BlackQueen];
    r.rooks = pos.pieceBB[WhiteRook] | pos.pieceBB[BlackRook];
    r.bishops = pos.pieceBB[WhiteBishop] | pos.pieceBB[BlackBishop];
    r.knights = pos.pieceBB[WhiteKnight] | pos.pieceBB[BlackKnight];
    r.pawns = pos.pieceBB[WhitePawn] | pos.pieceBB[BlackPawn];
    r.rule50 = uint8_t(rule50);
    r.ep = uint8_t(withEp && pos.ep != NoSquare ? 63 - pos.ep : 0);
    r.turn = pos.side == White;
    return r;
}

int probeWdlTable(const TbPosition& pos, int& success) {
    const uint64_t key = materialKey(pos, false);
    if (key == 0) return 0;  // two bare kings
    TbHashSlot* slot = findSlot(key);
    if (!slot || !ensureLoaded(slot, key)) {
        success = 0;
        return 0;
    }
    const TbEntry& entry = *slot->entry;
    const TbMaterial& m = entry.material;
    const Orientation o = orientationOf(pos, m.symmetric, key != entry.key);

    uint8_t p[TB_PIECES];
    const TableSection* section;
    if (m.hasPawns) {
        int file = fillLeadingPawns(pos, m, entry.sections[0][0].layout.pieces[0], o.colourSwap, p);
        section = file < 0 ? nullptr : &entry.sections[file][o.variant];
    } else {
        section = &entry.sections[0][o.variant];
    }
    if (!section || !section->present) {
        success = 0;
        return 0;
    }
    uint64_t index = sectionIndex(pos, m, *section, o.colourSwap, p);
    int value = index == UINT64_MAX ? -1 : decodeValue(section->decoder, index);
    if (value < 0 || value > 4) {
        success = 0;
        return 0;
    }
    return value - 2;
}

int probeDtzTable(const TbPosition& pos, int wdl, int& success) {
    const uint64_t key = materialKey(pos, false);
    DtzCacheSlot* slot = findDtz(key);
    if (!slot || !slot->entry) {
        success = 0;
        return 0;
    }
    const DtzEntry& entry = *slot->entry;
    const TbMaterial& m = entry.material;
    const Orientation o = orientationOf(pos, m.symmetric, key != slot->key1);

    uint8_t p[TB_PIECES];
    int file = 0;
    if (m.hasPawns) {
        file = fillLeadingPawns(pos, m, entry.sections[0].layout.pieces[0], o.colourSwap, p);
        if (file < 0 || !entry.sections[file].present) {
            success = 0;
            return 0;
        }
    }
    const TableSection& section = entry.sections[file];
    if (!section.present) {
        success = 0;
        return 0;
    }
    const uint8_t flags = section.decoder.flags;
    if ((flags & 1) != o.variant && (m.hasPawns || !m.symmetric)) {
        success = TbOtherSideStored;
        return 0;
    }
    uint64_t index = sectionIndex(pos, m, section, o.colourSwap, p);
    int value = index == UINT64_MAX ? -1 : decodeValue(section.decoder, index);
    if (value < 0) {
        success = 0;
        return 0;
    }
    if (flags & 2) {
        static const int MapOfWdl[5] = {1, 3, 0, 2, 0};
        int map = MapOfWdl[wdl + 2];
        if (value >= entry.mapLength[file][map]) {
            success = 0;
            return 0;
        }
        value = entry.maps[entry.mapOffset[file][map] + value];
    }
    // Most tables count in moves; they say when a won or lost value is already in plies.
    if (!(wdl == 2 && (flags & 4)) && !(wdl == -2 && (flags & 8))) value *= 2;
    return value;
}

int probeAb(const TbPosition& pos, int alpha, int beta, int& success) {
    TbMoveList list;
    tbCaptures(pos, list);
    TbPosition child;
    for (int i = 0; i < list.count; i++) {
        TbMove m = list.moves[i];
        if (tbIsEpCapture(pos, m) || !tbDoMove(child, pos, m)) continue;
        int v = -probeAb(child, -beta, -alpha, success);
        if (success == 0) return 0;
        if (v > alpha) {
            if (v >= beta) {
                success = TbDecidedByCapture;
                return v;
            }
            alpha = v;
        }
    }
    int v = probeWdlTable(pos, success);
    if (success == 0) return 0;
    if (alpha >= v) {
        success = alpha > 0 ? TbDecidedByCapture : 1;
        return alpha;
    }
    success = 1;
    return v;
}

namespace {

// Best value among the legal en-passant captures, -3 when there is none. The stored
// values know nothing of en passant, so both probes look at these captures themselves.
int bestEpCapture(const TbPosition& pos, int& success) {
    TbMoveList list;
    tbEpCaptures(pos, list);
    TbPosition child;
    int epBest = -3;
    for (int i = 0; i < list.count; i++) {
        if (!tbDoMove(child, pos, list.moves[i])) continue;
        int ev = -probeAb(child, -2, 2, success);
        if (success == 0) return 0;
        epBest = std::max(epBest, ev);
    }
    return epBest;
}

}  // namespace

int probeWdl(const TbPosition& pos, int& success) {
    success = 1;
    int v = probeAb(pos, -2, 2, success);
    if (success == 0) return 0;
    if (pos.ep == 0) return v;

    int epBest = bestEpCapture(pos, success);
    if (success == 0) return 0;
    if (epBest > -3) {
        if (epBest >= v)
            v = epBest;
        else if (v == 0 && !tbHasNonEpMove(pos))
            v = epBest;  // the capture is forced: stalemate does not apply
    }
    return v;
}

namespace {

// DTZ answer when the file holds only the other side to move: one ply of search.
int dtzByOnePly(const TbPosition& pos, int wdl, int& success) {
    TbMoveList list;
    tbAllMoves(pos, list);
    TbPosition child;
    if (wdl > 0) {
        int best = 0xFFFF;
        for (int i = 0; i < list.count; i++) {
            if (!tbDoMove(child, pos, list.moves[i]) || child.rule50 == 0) continue;
            // A mate ends the game on the spot: one ply, the shortest distance there is. (The
            // child has no en-passant square: only a pawn move sets one.)
            if (tbInCheck(child) && !tbHasNonEpMove(child)) return 1;
            int v = -probeDtz(child, success);
            if (success == 0) return 0;
            if (v > 0 && v + 1 < best) best = v + 1;
        }
        return best;
    }
    int best = -1;
    for (int i = 0; i < list.count; i++) {
        if (!tbDoMove(child, pos, list.moves[i])) continue;
        int v;
        if (child.rule50 == 0) {
            if (wdl == -2) {
                v = -1;
            } else {
                v = probeAb(child, 1, 2, success) == 2 ? 0 : -101;
                if (success == 0) return 0;
            }
        } else {
            v = -probeDtz(child, success) - 1;
            if (success == 0) return 0;
        }
        best = std::min(best, v);
    }
    return best;
}

// The position's DTZ before en-passant captures are considered.
int dtzWithoutEp(const TbPosition& pos, int& success) {
    int wdl = probeAb(pos, -2, 2, success);
    if (success == 0) return 0;
    if (wdl == 0) return 0;
    if (success == TbDecidedByCapture) return wdl == 2 ? 1 : 101;

    // A winning pawn move zeroes the counter at once.
    if (wdl > 0) {
        TbMoveList list;
        tbPawnQuiets(pos, list);
        TbPosition child;
        for (int i = 0; i < list.count; i++) {
            if (!tbDoMove(child, pos, list.moves[i])) continue;
            int v = child.ep ? -probeWdl(child, success) : -probeAb(child, -2, 1 - wdl, success);
            if (success == 0) return 0;
            if (v == wdl) return wdl == 2 ? 1 : 101;
        }
    }

    int lookup = 1;
    int d = 1 + probeDtzTable(pos, wdl, lookup);
    if (lookup == 0) {
        success = 0;
        return 0;
    }
    if (lookup == TbOtherSideStored) return dtzByOnePly(pos, wdl, success);
    if (wdl == 1 || wdl == -1) d += 100;
    return wdl < 0 ? -d : d;
}

}  // namespace

int probeDtz(const TbPosition& pos, int& success) {
    success = 1;
    int v = dtzWithoutEp(pos, success);
    if (success == 0) return 0;
    success = 1;
    if (pos.ep == 0) return v;

    int epBest = bestEpCapture(pos, success);
    if (success == 0) return 0;
    success = 1;
    if (epBest == -3) return v;
    int t = wdlToDtz(epBest);
    if (v < -100) {
        if (t >= 0) v = t;
    } else if (v < 0) {
        if (t >= 0 || t < -100) v = t;
    } else if (v > 100) {
        if (t > 0) v = t;
    } else if (v > 0) {
        if (t == 1) v = t;
    } else if (t >= 0 || !tbHasNonEpMove(pos)) {
        v = t;
    }
    return v;
}
