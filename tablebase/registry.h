// The registry of table files: one entry per WDL file found, a hash from material keys to
// entries, and the cache of DTZ tables in use.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "tablebase/decoder.h"
#include "tablebase/indexing.h"
#include "tablebase/mapping.h"
#include "tablebase/tablebase.h"

constexpr int TBMAX_PIECE = 254;
constexpr int TBMAX_PAWN = 256;
constexpr int HSHMAX = 5;
constexpr int TB_HASH_BUCKETS = 1024;
constexpr int DTZ_CACHE_SIZE = 64;

// Table piece kinds (bits 0-2 of a header code); bit 3 marks the side named second.
enum TbKind { TbPawn = 1, TbKnight, TbBishop, TbRook, TbQueen, TbKing };

// One file section and side-to-move variant: how positions are numbered and decoded.
struct TableSection {
    IndexLayout layout;
    TableDecoder decoder;
    bool present = false;
};

// What a WDL entry and a DTZ table share: the material and how its index is set up.
struct TbMaterial {
    char name[16] = {};        // file name without suffix, first side as written
    uint8_t count[2][7] = {};  // [side as named][TbKind]
    uint8_t pieceTotal = 0;
    uint8_t symmetric = 0;
    uint8_t hasPawns = 0;
    uint8_t encType = 0;    // pawnless: 0 with three or more unique pieces, 2 otherwise
    uint8_t pawns[2] = {};  // with pawns: the leading side's pawn count, then the other's
};

struct TbEntry {
    FileMapping mapping;
    uint64_t key = 0;  // material key of the name as written
    std::atomic<uint8_t> ready{0};
    bool dtzFailed = false;  // the DTZ file is missing or unusable: not tried again
    TbMaterial material;
    TableSection sections[4][2];  // [pawn file][variant]; pawnless tables use file 0
};

struct DtzEntry {
    FileMapping mapping;
    TbMaterial material;
    TableSection sections[4];       // [pawn file], one stored side each
    const uint8_t* maps = nullptr;  // the value maps of all files
    uint16_t mapOffset[4][4] = {};  // [file][map]: first value byte, from `maps`
    uint8_t mapLength[4][4] = {};
};

struct TbHashSlot {
    std::atomic<uint64_t> key{0};  // 0 = free; cleared when the table fails to load
    TbEntry* entry = nullptr;
};

struct DtzCacheSlot {
    uint64_t key1 = 0, key2 = 0;  // material key as named, and colour-swapped
    DtzEntry* entry = nullptr;    // null when the file is missing or failed to load
};

extern TbEntry pieceEntries[TBMAX_PIECE];
extern TbEntry pawnEntries[TBMAX_PAWN];
extern int pieceEntryCount, pawnEntryCount;
extern TbHashSlot tbHash[TB_HASH_BUCKETS][HSHMAX];
extern DtzCacheSlot dtzCache[DTZ_CACHE_SIZE];
extern std::mutex tbMutex;

// Material key from piece counts [side][TbKind]; own side first unless swapped.
uint64_t materialKeyOfCounts(const uint8_t count[2][7], bool swapColours);
// Material key of a record, White as the own side unless swapped.
uint64_t materialKey(const TbPosition& pos, bool swapColours);
TbHashSlot* findSlot(uint64_t key);
TbEntry* findEntry(uint64_t key);

// Counts, flags and index kind of a table name such as "KRPvKR"; false for a malformed name.
bool materialFromName(const std::string& name, TbMaterial& material);

void releaseEntry(TbEntry& entry);
void releaseDtz(DtzEntry* entry);
