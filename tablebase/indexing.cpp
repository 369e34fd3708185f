// Index tables and the two index functions of the tables.
#include "tablebase/indexing.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

// All the arrays from here to PawnFactor hold zeros until buildIndexTables has run. The setup and
// encode functions read them without checking, so it has to run before them.
int8_t OffDiagonal[64];
uint8_t Transpose[64];
uint8_t Triangle[64];
uint8_t LowerIndex[64];
uint8_t DiagonalIndex[64];
// Row: Triangle value of the first king; column: square of the second. -1 marks a pair without a
// code.
int16_t KingPairIndex[10][64];
uint8_t PawnFileIndex[64];
uint8_t PawnTwist[64];
uint64_t Binomial[5][64];
// First subscript: number of leading pawns minus 1; second: PawnFileIndex of the first pawn. The
// sums restart at 0 for each file, whose total is in PawnFactor.
uint64_t PawnIndex[5][24];
uint64_t PawnFactor[5][4];

namespace {

int rowOf(int t) { return t >> 3; }
int columnOf(int t) { return t & 7; }

uint64_t choose(int n, int k) {
    if (k < 0 || n < k) return 0;
    uint64_t r = 1;
    // Multiplying before dividing keeps each division exact, because r is C(n, i + 1) after step
    // i: C(5, 2) goes 1, 5, 20 / 2 = 10.
    for (int i = 0; i < k; i++)
        r = r * uint64_t(n - i) / uint64_t(i + 1);
    return r;
}

// C(n, k) for a group of k >= 1 identical pieces; 0 outside the table.
uint64_t groupChoose(int n, int k) {
    if (k < 1 || k > 5 || n < 0 || n >= 64) return 0;
    return Binomial[k - 1][n];
}

// Squares of the first king for the rows of KingPairIndex: six off the diagonal, then four on it.
const int KingRowSquare[10][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3},
                                  {2, 3}, {0, 0}, {1, 1}, {2, 2}, {3, 3}};

// Numbers the pairs in three passes whose order fixes the codes: 339 with the first king off the
// diagonal, 102 with only the second off it, 21 with both on it, 462 in all. With the first king
// on the diagonal, squares below it keep -1, since encodePiece flips such boards first.
void buildKingPairIndex() {
    for (auto& row : KingPairIndex)
        for (int16_t& v : row)
            v = -1;
    int next = 0;
    auto pass = [&](int firstRow, int lastRow, auto wanted) {
        for (int r = firstRow; r <= lastRow; r++) {
            int kr = KingRowSquare[r][0], kc = KingRowSquare[r][1];
            for (int t = 0; t < 64; t++) {
                if (std::abs(rowOf(t) - kr) <= 1 && std::abs(columnOf(t) - kc) <= 1) continue;
                if (wanted(t)) KingPairIndex[r][t] = int16_t(next++);
            }
        }
    };
    pass(0, 5, [](int) { return true; });
    pass(6, 9, [](int t) { return columnOf(t) > rowOf(t); });
    pass(6, 9, [](int t) { return columnOf(t) == rowOf(t); });
}

// Fills the per-square tables. Squares above the diagonal get LowerIndex 0 to 27 here, row by row;
// the second loop needs those numbers for the mirrored squares.
void buildSquareTables() {
    int lower = 0;
    for (int t = 0; t < 64; t++) {
        int r = rowOf(t), c = columnOf(t);
        OffDiagonal[t] = int8_t(r > c ? 1 : r < c ? -1 : 0);
        Transpose[t] = uint8_t(8 * c + r);
        if (c > r) LowerIndex[t] = uint8_t(lower++);
        DiagonalIndex[t] = uint8_t(r == c ? r : r + c == 7 ? 8 + r : 0);

        // Folds the square into the a1-d4 corner and then above the diagonal, so that it meets one
        // of the ten entries of KingRowSquare.
        int fr = r > 3 ? 7 - r : r, fc = c > 3 ? 7 - c : c;
        if (fr > fc) std::swap(fr, fc);
        Triangle[t] = 0;
        for (int i = 0; i < 10; i++)
            if (KingRowSquare[i][0] == fr && KingRowSquare[i][1] == fc) Triangle[t] = uint8_t(i);

        // PawnFileIndex rises from the edge files inwards and up each file, while PawnTwist falls:
        // square 8 has index 0 and twist 47, its mirror image 15 has index 0 and twist 46. A
        // pawn's twist thus equals the number of pawn squares that rank after it.
        int fileDistance = std::min(c, 7 - c);
        bool pawnRow = r >= 1 && r <= 6;
        PawnFileIndex[t] = uint8_t(pawnRow ? 6 * fileDistance + (r - 1) : 0);
        PawnTwist[t] = uint8_t(pawnRow ? 47 - 2 * (r - 1) - 12 * fileDistance - (c >= 4) : 0);
    }
    for (int t = 0; t < 64; t++) {
        int r = rowOf(t), c = columnOf(t);
        if (r == c) LowerIndex[t] = uint8_t(28 + r);
        if (c < r) LowerIndex[t] = LowerIndex[Transpose[t]];
    }
}

// Number of earlier squares p[0..k-1] below s.
int countBelow(const uint8_t* p, int k, int s) {
    // The squares need not be sorted, as every earlier one is compared.
    int n = 0;
    for (int j = 0; j < k; j++)
        n += p[j] < s;
    return n;
}

// Index contribution of the groups from position k on, each by the combinatorial number system
// on the squares the earlier pieces leave free.
uint64_t encodeGroups(const IndexLayout& layout, int pieceTotal, uint8_t* p, int k) {
    // A group's squares are first renumbered among those that earlier groups leave free, then
    // sorted ones add C(s0, 1) + C(s1, 2) and so on. Free ranks 3 and 7 give 3 + 21 = 24. The sort
    // reorders p in place.
    uint64_t index = 0;
    while (k < pieceTotal) {
        int g = layout.groupSize[k];
        // A size of 0 means k is not the start of a group; without this exit the loop would never
        // advance.
        if (g <= 0) return UINT64_MAX;
        std::sort(p + k, p + k + g);
        uint64_t s = 0;
        for (int j = 0; j < g; j++)
            s += groupChoose(p[k + j] - countBelow(p, k, p[k + j]), j + 1);
        index += s * layout.factor[k];
        k += g;
    }
    return index;
}

// Consecutive runs of equal codes from position `from` on.
void groupRuns(IndexLayout& layout, int pieceTotal, int from) {
    for (int i = from; i < pieceTotal;) {
        int g = 1;
        while (i + g < pieceTotal && layout.pieces[i + g] == layout.pieces[i])
            g++;
        // The size is stored only at the run's first position; the other positions keep the 0 set
        // by the caller, and readers step from start to start.
        layout.groupSize[i] = uint8_t(g);
        i += g;
    }
}

}  // namespace

void buildIndexTables() {
    buildKingPairIndex();
    buildSquareTables();
    for (int k = 0; k < 5; k++)
        for (int n = 0; n < 64; n++)
            Binomial[k][n] = choose(n, k + 1);
    // For k further pawns, each leading square reserves C(twist, k) codes. With k = 1 on file 0
    // the twists 47, 45, 43, 41, 39, 37 give starts 0, 47, 92 and so on, and a total of 252. This
    // needs PawnTwist, so buildSquareTables comes first.
    for (int k = 0; k < 5; k++) {
        for (int f = 0; f < 4; f++) {
            uint64_t sum = 0;
            for (int j = 6 * f; j < 6 * f + 6; j++) {
                int sq = 8 * ((j % 6) + 1) + j / 6;
                PawnIndex[k][j] = sum;
                sum += k == 0 ? 1 : choose(PawnTwist[sq], k);
            }
            PawnFactor[k][f] = sum;
        }
    }
}

bool setupPieceIndex(IndexLayout& layout, int pieceTotal, int encType, int order) {
    std::fill(std::begin(layout.groupSize), std::end(layout.groupSize), 0);
    std::fill(std::begin(layout.factor), std::end(layout.factor), 0);
    int leading = encType == 0 ? 3 : 2;
    if (pieceTotal < leading || pieceTotal > TB_PIECES) return false;
    layout.groupSize[0] = uint8_t(leading);
    groupRuns(layout, pieceTotal, leading);

    uint64_t f = 1;
    int free = 64 - leading;
    bool placedLeading = false;
    // Each group's factor is the product of the sizes placed before it, like digits of a
    // mixed-radix number. The leading group takes its turn at step `order`; the second half of the
    // condition admits it after all the others. If `order` lies beyond that, the loop ends with
    // placedLeading false and the setup fails.
    for (int k = 0, i = leading; i < pieceTotal || k == order; k++) {
        if (k == order) {
            layout.factor[0] = f;
            f *= encType == 0 ? LeadingThree : LeadingKings;
            placedLeading = true;
        } else {
            if (i >= pieceTotal) return false;  // the order names a group beyond the last
            int g = layout.groupSize[i];
            layout.factor[i] = f;
            f *= groupChoose(free, g);
            free -= g;
            i += g;
        }
    }
    // A group of more than five equal pieces makes groupChoose return 0, so the product is 0 and
    // the layout is refused.
    layout.tableSize = f;
    return placedLeading && f > 0;
}

bool setupPawnIndex(IndexLayout& layout, int pieceTotal, const uint8_t pawns[2], int file,
                    int order, int order2) {
    std::fill(std::begin(layout.groupSize), std::end(layout.groupSize), 0);
    std::fill(std::begin(layout.factor), std::end(layout.factor), 0);
    int lead = pawns[0], second = pawns[1];
    if (lead < 1 || lead > 5 || lead + second > pieceTotal - 2 || pieceTotal > TB_PIECES)
        return false;
    // An order2 of 15 stands for no second pawn group, so it must agree with the pawn count. Equal
    // orders would claim the same step twice.
    if ((second > 0) != (order2 != 15) || order == order2) return false;
    layout.groupSize[0] = uint8_t(lead);
    if (second > 0) layout.groupSize[lead] = uint8_t(second);
    groupRuns(layout, pieceTotal, lead + second);

    // The remaining groups choose from all squares not taken by pawns, whereas the second pawn
    // group below has only 48 - lead squares. The leading factor depends on the file, so each file
    // has its own tableSize.
    int i = lead + second;
    int free = 64 - i;
    uint64_t f = 1;
    bool placedLead = false, placedSecond = second == 0;
    for (int k = 0; i < pieceTotal || k == order || k == order2; k++) {
        if (k == order) {
            layout.factor[0] = f;
            f *= PawnFactor[lead - 1][file];
            placedLead = true;
        } else if (k == order2) {
            layout.factor[lead] = f;
            f *= groupChoose(48 - lead, second);
            placedSecond = true;
        } else {
            if (i >= pieceTotal) return false;
            int g = layout.groupSize[i];
            layout.factor[i] = f;
            f *= groupChoose(free, g);
            free -= g;
            i += g;
        }
    }
    layout.tableSize = f;
    return placedLead && placedSecond && f > 0;
}

// Rewrites p while normalising the board, so the caller's squares are changed. UINT64_MAX signals
// a position that has no index.
uint64_t encodePiece(const IndexLayout& layout, int pieceTotal, int encType, uint8_t* p) {
    if (pieceTotal < 3 || pieceTotal > TB_PIECES) return UINT64_MAX;
    // Mirror the first piece into the a-d files and the lower half of the board.
    if (columnOf(p[0]) >= 4)
        for (int i = 0; i < pieceTotal; i++)
            p[i] ^= 7;
    if (rowOf(p[0]) >= 4)
        for (int i = 0; i < pieceTotal; i++)
            p[i] ^= 56;

    // Flip at the diagonal so that the first leading piece off it lies above it.
    int leading = encType == 0 ? 3 : 2;
    // Only a leading piece can trigger the flip: if all of them are on the diagonal, the board
    // stays as it is, whatever the later pieces do.
    int i = 0;
    while (i < pieceTotal && OffDiagonal[p[i]] == 0)
        i++;
    if (i < leading && OffDiagonal[p[i]] > 0)
        for (int j = 0; j < pieceTotal; j++)
            p[j] = Transpose[p[j]];

    uint64_t lead;
    // Four cases by the first piece off the diagonal, spanning 23436, 6944, 784 and 168 codes,
    // 31332 in all. Each subtraction closes the gap left by an earlier piece: a = 1, b = 10, c =
    // 20 gives 0 + 9 * 62 + 18 = 576.
    if (encType == 0) {
        int a = p[0], b = p[1], c = p[2];
        if (OffDiagonal[a] != 0)
            lead = uint64_t(Triangle[a]) * 63 * 62 + (b - (b > a)) * 62 + (c - (c > a) - (c > b));
        else if (OffDiagonal[b] != 0)
            lead = 6 * 63 * 62 + DiagonalIndex[a] * 28 * 62 + LowerIndex[b] * 62 +
                   (c - (c > a) - (c > b));
        else if (OffDiagonal[c] != 0)
            lead = 6 * 63 * 62 + 4 * 28 * 62 +
                   (DiagonalIndex[a] * 7 + DiagonalIndex[b] - (b > a)) * 28 + LowerIndex[c];
        else
            lead = 6 * 63 * 62 + 4 * 28 * 62 + 4 * 7 * 28 +
                   (DiagonalIndex[a] * 7 + DiagonalIndex[b] - (b > a)) * 6 +
                   (DiagonalIndex[c] - (c > a) - (c > b));
    } else {
        // Touching kings end here, because their entry is -1.
        int v = KingPairIndex[Triangle[p[0]]][p[1]];
        if (v < 0) return UINT64_MAX;
        lead = uint64_t(v);
    }
    uint64_t rest = encodeGroups(layout, pieceTotal, p, layout.groupSize[0]);
    if (rest == UINT64_MAX) return UINT64_MAX;
    return lead * layout.factor[0] + rest;
}

// Moves the leading pawn with the lowest PawnFileIndex to p[0] and returns its file folded to
// 0..3. encodePawn relies on this swap: its codes assume that the other leading pawns have a lower
// twist than p[0].
int pawnFileOf(int leadingPawns, uint8_t* p) {
    for (int i = 1; i < leadingPawns; i++)
        if (PawnFileIndex[p[0]] > PawnFileIndex[p[i]]) std::swap(p[0], p[i]);
    int c = columnOf(p[0]);
    return std::min(c, 7 - c);
}

uint64_t encodePawn(const IndexLayout& layout, int pieceTotal, const uint8_t pawns[2], uint8_t* p) {
    if (pieceTotal < 2 || pieceTotal > TB_PIECES) return UINT64_MAX;
    if (columnOf(p[0]) >= 4)
        for (int i = 0; i < pieceTotal; i++)
            p[i] ^= 7;

    // The further leading pawns in decreasing twist order.
    int lead = layout.groupSize[0];
    // This must follow the mirroring, which changes twists. Decreasing order pairs the largest
    // twist with the largest k below, so the last pawn counts with k = 1.
    for (int i = 1; i < lead; i++)
        for (int j = i + 1; j < lead; j++)
            if (PawnTwist[p[i]] < PawnTwist[p[j]]) std::swap(p[i], p[j]);

    uint64_t index = PawnIndex[lead - 1][PawnFileIndex[p[0]]];
    for (int i = 1; i < lead; i++)
        index += groupChoose(PawnTwist[p[i]], lead - i);
    index *= layout.factor[0];

    // The other side's pawns on the 48 pawn squares the leading pawns leave free.
    int k = lead;
    if (pawns[1] > 0) {
        int g = layout.groupSize[k];
        std::sort(p + k, p + k + g);
        uint64_t s = 0;
        for (int j = 0; j < g; j++) {
            // The 8 skips the first row, where no pawn can stand. With a leading pawn on 8, a pawn
            // on 17 gets 17 - 1 - 8 = 8.
            int n = p[k + j] - countBelow(p, k, p[k + j]) - 8;
            if (n < 0) return UINT64_MAX;
            s += groupChoose(n, j + 1);
        }
        index += s * layout.factor[k];
        k += g;
    }
    uint64_t rest = encodeGroups(layout, pieceTotal, p, k);
    if (rest == UINT64_MAX) return UINT64_MAX;
    return index + rest;
}
