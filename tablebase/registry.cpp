// Registration of the table files found in the SyzygyPath directories, material keys,
// and release of everything when the path changes.
#include "tablebase/registry.h"

#include <cstdio>
#include <cstdlib>

#include "board/bitops.h"
#include "io/lines.h"

// Turns a list of directories into lookup tables. initTablebases first empties whatever an earlier
// call left, then splits the path and offers each material name to registerTable, which fills an
// entry from one of two static pools and hashes it under its material keys. Nothing is decoded at
// this stage: entries start with ready at 0, and the probes load a table when they first need it.
// A probe counts the pieces of its record, forms a key by the same sums and reaches the entry
// through findSlot or findEntry.
int tbMaxPieces = 0;

// The hash keeps raw pointers into these two pools, so entries must stay where they are while
// registered. The sizes fit registerAllNames exactly: it offers 510 names, 254 without pawns and
// 256 with, so offering more names needs larger pools.
TbEntry pieceEntries[TBMAX_PIECE];
TbEntry pawnEntries[TBMAX_PAWN];
int pieceEntryCount = 0, pawnEntryCount = 0;
TbHashSlot tbHash[TB_HASH_BUCKETS][HSHMAX];
DtzCacheSlot dtzCache[DTZ_CACHE_SIZE];
std::mutex tbMutex;

namespace {

bool tbInitialised = false;

// Key constants per kind (pawn .. queen) for the own side and for the other side.
const uint64_t OwnKey[7] = {0,
                            0xEC0ADE190C0F6003ULL,
                            0xD2FB81862830191FULL,
                            0xAADC1A2BE446234DULL,
                            0x985DEB9FC49333F9ULL,
                            0xA3EC1ABC71E90863ULL,
                            0};
const uint64_t OtherKey[7] = {0,
                              0xA24F0F571BB202E7ULL,
                              0xBAEB854CD3259441ULL,
                              0xD5A4C95928F2FBE3ULL,
                              0xFD7866B439B94495ULL,
                              0xD6E4E47D24962951ULL,
                              0};

const char PieceLetters[] = "KQRBNP";  // position 1..5 are offered in names

int kindOfLetter(char c) {
    switch (c) {
    case 'P': return TbPawn;
    case 'N': return TbKnight;
    case 'B': return TbBishop;
    case 'R': return TbRook;
    case 'Q': return TbQueen;
    case 'K': return TbKing;
    default: return 0;
    }
}

// The top ten bits of the key choose one of 1024 buckets, and the key goes into the first slot
// holding 0. Duplicates are not looked for, so the caller must not insert the same key twice. A
// full bucket ends the program.
void insertKey(uint64_t key, TbEntry* entry) {
    TbHashSlot* bucket = tbHash[key >> 54];
    for (int i = 0; i < HSHMAX; i++) {
        if (bucket[i].key.load(std::memory_order_relaxed) == 0) {
            bucket[i].key.store(key, std::memory_order_relaxed);
            bucket[i].entry = entry;
            return;
        }
    }
    std::fputs("HSHMAX too low!\n", stderr);
    std::exit(1);
}

void registerTable(const std::string& name) {
    // Only a file that can be mapped is registered (and counted): an empty file, or a
    // directory or pipe carrying the name, is reported here and never probed.
    std::string unusable;
    const FileHandle file = openTableFile(name, ".rtbw", &unusable);
    if (!unusable.empty()) reportUnusable(unusable);
    if (file == NO_FILE) return;
    closeFile(file);

    TbMaterial material;
    if (!materialFromName(name, material)) return;
    TbEntry* entry;
    if (material.hasPawns) {
        if (pawnEntryCount == TBMAX_PAWN) {
            std::fputs("TBMAX_PAWN limit too low!\n", stderr);
            std::exit(1);
        }
        entry = &pawnEntries[pawnEntryCount++];
    } else {
        if (pieceEntryCount == TBMAX_PIECE) {
            std::fputs("TBMAX_PIECE limit too low!\n", stderr);
            std::exit(1);
        }
        entry = &pieceEntries[pieceEntryCount++];
    }
    uint64_t key = materialKeyOfCounts(material.count, false);
    uint64_t swapped = materialKeyOfCounts(material.count, true);
    entry->key = key;
    entry->material = material;
    // Pool entries are reused after a path change, so the load state is reset here along with the
    // material.
    entry->ready.store(0, std::memory_order_relaxed);
    entry->dtzFailed = false;
    if (material.pieceTotal > tbMaxPieces) tbMaxPieces = material.pieceTotal;

    insertKey(key, entry);
    // The second key lets a position with colours reversed find the same table: KQvK also answers
    // for a lone black queen. The probes compare their key with entry->key to see which case they
    // have. With equal material both keys coincide, and a second insert would only waste a slot.
    if (swapped != key) insertKey(swapped, entry);
}

// Offers every material of up to six pieces, in the fixed order of name patterns.
void registerAllNames() {
    // Inner loops start at the outer index, so the letters of one side keep the order Q, R, B, N,
    // P and each combination is offered once, as KRPvK but not KPRvK.
    auto letter = [](int i) { return PieceLetters[i]; };
    for (int i = 1; i < 6; i++)
        registerTable(std::string("K") + letter(i) + "vK");
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            registerTable(std::string("K") + letter(i) + "vK" + letter(j));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            registerTable(std::string("K") + letter(i) + letter(j) + "vK");
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = 1; k < 6; k++)
                registerTable(std::string("K") + letter(i) + letter(j) + "vK" + letter(k));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = j; k < 6; k++)
                registerTable(std::string("K") + letter(i) + letter(j) + letter(k) + "vK");
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = i; k < 6; k++)
                for (int l = (i == k ? j : k); l < 6; l++)
                    registerTable(std::string("K") + letter(i) + letter(j) + "vK" + letter(k) +
                                  letter(l));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = j; k < 6; k++)
                for (int l = 1; l < 6; l++)
                    registerTable(std::string("K") + letter(i) + letter(j) + letter(k) + "vK" +
                                  letter(l));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = j; k < 6; k++)
                for (int l = k; l < 6; l++)
                    registerTable(std::string("K") + letter(i) + letter(j) + letter(k) + letter(l) +
                                  "vK");
}

}  // namespace

uint64_t materialKeyOfCounts(const uint8_t count[2][7], bool swapColours) {
    const uint8_t* own = count[swapColours ? 1 : 0];
    const uint8_t* other = count[swapColours ? 0 : 1];
    uint64_t key = 0;
    // Kings are left out, so two bare kings give 0, the value that marks a free hash slot. KQvK
    // gives OwnKey[5], and with colours swapped OtherKey[5]. Unsigned sums wrap around harmlessly,
    // since equal counts still give equal keys.
    for (int k = TbPawn; k <= TbQueen; k++)
        key += own[k] * OwnKey[k] + other[k] * OtherKey[k];
    return key;
}

uint64_t materialKey(const TbPosition& pos, bool swapColours) {
    // The order must follow TbKind, because the loop below uses the kind as the index.
    const Bitboard kinds[7] = {0,         pos.pawns,  pos.knights, pos.bishops,
                               pos.rooks, pos.queens, pos.kings};
    uint8_t count[2][7] = {};
    for (int k = TbPawn; k <= TbQueen; k++) {
        count[0][k] = uint8_t(popCount(kinds[k] & pos.white));
        count[1][k] = uint8_t(popCount(kinds[k] & pos.black));
    }
    return materialKeyOfCounts(count, swapColours);
}

// Key 0 would match a free slot, so probeWdlTable answers two bare kings before calling this. The
// slot is returned rather than the entry because ensureLoaded rechecks and clears the key under
// the lock.
TbHashSlot* findSlot(uint64_t key) {
    TbHashSlot* bucket = tbHash[key >> 54];
    for (int i = 0; i < HSHMAX; i++)
        if (bucket[i].key.load(std::memory_order_relaxed) == key) return &bucket[i];
    return nullptr;
}

TbEntry* findEntry(uint64_t key) {
    TbHashSlot* slot = findSlot(key);
    return slot ? slot->entry : nullptr;
}

bool materialFromName(const std::string& name, TbMaterial& material) {
    material = TbMaterial{};
    // Leaves room for the terminating zero, which comes from the reset above, as the copy below
    // writes only the letters.
    if (name.size() >= sizeof material.name) return false;
    int side = 0, total = 0;
    for (char c : name) {
        if (c == 'v') {
            if (side == 1) return false;
            side = 1;
            continue;
        }
        int kind = kindOfLetter(c);
        if (kind == 0) return false;
        material.count[side][kind]++;
        total++;
    }
    if (side != 1 || material.count[0][TbKing] != 1 || material.count[1][TbKing] != 1 ||
        total > TB_PIECES)
        return false;
    for (size_t i = 0; i < name.size(); i++)
        material.name[i] = name[i];
    material.pieceTotal = uint8_t(total);
    material.symmetric =
        materialKeyOfCounts(material.count, false) == materialKeyOfCounts(material.count, true);
    material.hasPawns = material.count[0][TbPawn] + material.count[1][TbPawn] > 0;
    if (material.hasPawns) {
        // The side with fewer pawns leads the index; the named side when both have as many.
        uint8_t own = material.count[0][TbPawn], other = material.count[1][TbPawn];
        // KPPvKP has own 2 and other 1, so pawns becomes {1, 2}; KRvKP gives {1, 0}. A side
        // without pawns can't lead, hence the test for zero.
        bool swap = other > 0 && (own == 0 || other < own);
        material.pawns[0] = swap ? other : own;
        material.pawns[1] = swap ? own : other;
    } else {
        // Counts the kinds a side has exactly once, kings included. KQvK has three and gets 0;
        // KQQvK has only the two kings and gets 2.
        int unique = 0;
        for (int s = 0; s < 2; s++)
            for (int k = TbPawn; k <= TbKing; k++)
                unique += material.count[s][k] == 1;
        material.encType = unique >= 3 ? 0 : 2;
    }
    return true;
}

// The entry belongs to a static pool, so it is emptied for reuse rather than deleted. Clearing
// ready makes ensureLoaded load it afresh.
void releaseEntry(TbEntry& entry) {
    unmapTableFile(entry.mapping);
    for (auto& file : entry.sections)
        for (TableSection& section : file)
            section = TableSection{};
    entry.ready.store(0, std::memory_order_relaxed);
}

// Takes ownership and deletes the table. Null is accepted because cache slots may be empty or hold
// a failed load.
void releaseDtz(DtzEntry* entry) {
    if (!entry) return;
    unmapTableFile(entry->mapping);
    delete entry;
}

// No probe may be running during this call: it empties entries and deletes DTZ tables without
// taking tbMutex.
bool initTablebases(const std::string& path) {
    if (tbInitialised) {
        tbPaths.clear();
        // These loops rely on the old counts, so they must run before the counts are zeroed below.
        for (int i = 0; i < pieceEntryCount; i++)
            releaseEntry(pieceEntries[i]);
        for (int i = 0; i < pawnEntryCount; i++)
            releaseEntry(pawnEntries[i]);
        for (DtzCacheSlot& slot : dtzCache)
            releaseDtz(slot.entry);
    } else {
        buildIndexTables();
        tbInitialised = true;
    }

    pieceEntryCount = pawnEntryCount = 0;
    tbMaxPieces = 0;
    for (auto& bucket : tbHash)
        for (TbHashSlot& slot : bucket) {
            slot.key.store(0, std::memory_order_relaxed);
            slot.entry = nullptr;
        }
    // The pointers released above are still in the slots on a repeated call; this clears them
    // before a probe can use them.
    for (DtzCacheSlot& slot : dtzCache)
        slot = DtzCacheSlot{};

    // Returning here leaves tbMaxPieces at 0, which makes tablebaseRootMove give up at once.
    if (path.empty() || path == "<empty>") return true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        // Empty parts are skipped: "a;;b" yields "a" and "b". The directories must all be in place
        // before registerAllNames starts opening files.
        if (end > start) tbPaths.push_back(path.substr(start, end - start));
        start = end + 1;
    }

    registerAllNames();
    sendLine("Found " + std::to_string(pieceEntryCount + pawnEntryCount) + " tablebases.");
    return true;
}
