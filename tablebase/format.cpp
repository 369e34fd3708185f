// Reading the table files: headers, per-section index layouts, decoders and their sections.
#include "tablebase/format.h"

#include <cstdio>

namespace {

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t alignUp(size_t offset, size_t to) { return (offset + to - 1) / to * to; }

// Piece codes of a header must list the entry's material exactly, equal codes side by side,
// so that filling squares from the bitboards writes exactly pieceTotal of them.
bool piecesMatch(const TbMaterial& m, const uint8_t* pieces) {
    uint8_t seen[16] = {};
    for (int i = 0; i < m.pieceTotal; i++) {
        uint8_t code = pieces[i];
        int kind = code & 7;
        if (kind < TbPawn || kind > TbKing) return false;
        if (seen[code] && pieces[i - 1] != code) return false;
        seen[code]++;
    }
    for (int side = 0; side < 2; side++)
        for (int kind = TbPawn; kind <= TbKing; kind++)
            if (seen[side << 3 | kind] != m.count[side][kind]) return false;
    return true;
}

// Pawn tables: the leading pawns open the list, the second side's pawns follow them.
bool pawnOrderMatches(const TbMaterial& m, const uint8_t* pieces, uint8_t leadingCode) {
    for (int i = 0; i < m.pawns[0]; i++)
        if (pieces[i] != leadingCode) return false;
    for (int i = m.pawns[0]; i < m.pawns[0] + m.pawns[1]; i++)
        if (pieces[i] != (leadingCode ^ 8)) return false;
    return true;
}

// Reads the order and piece bytes of one file section (or the only section of a pawnless
// table) for `variants` variants and sets up their index layouts.
bool readSectionHeader(const TbMaterial& m, const uint8_t* data, size_t size, size_t& offset,
                       int file, int variants, TableSection* sections, uint8_t& leadingCode) {
    const int n = m.pieceTotal;
    if (n > TB_PIECES) return false;
    const bool secondOrder = m.hasPawns && m.pawns[1] > 0;
    size_t need = 1 + (secondOrder ? 1 : 0) + size_t(n);
    if (offset + need > size) return false;
    const uint8_t* order = data + offset;
    const uint8_t* pieceBytes = order + 1 + (secondOrder ? 1 : 0);
    for (int v = 0; v < variants; v++) {
        int shift = v == 0 ? 0 : 4;
        IndexLayout& layout = sections[v].layout;
        for (int i = 0; i < n; i++)
            layout.pieces[i] = uint8_t((pieceBytes[i] >> shift) & 0x0F);
        if (!piecesMatch(m, layout.pieces)) return false;
        int o = (order[0] >> shift) & 0x0F;
        bool ok;
        if (m.hasPawns) {
            if (file == 0 && v == 0) leadingCode = layout.pieces[0];
            if ((leadingCode & 7) != TbPawn || !pawnOrderMatches(m, layout.pieces, leadingCode))
                return false;
            int o2 = secondOrder ? (order[1] >> shift) & 0x0F : 15;
            ok = setupPawnIndex(layout, n, m.pawns, file, o, o2);
        } else {
            ok = setupPieceIndex(layout, n, m.encType, o);
        }
        if (!ok) return false;
    }
    offset += need;
    return true;
}

// Places the block index, size table and block area of each decoder in the file order,
// checking that every one lies inside the file.
struct Placement {
    TableSection* section;
    SectionSizes sizes;
};

bool placeSections(Placement* list, int count, const uint8_t* data, size_t size, size_t& offset) {
    for (int i = 0; i < count; i++) {
        if (list[i].sizes.blockIndex > size - offset) return false;
        list[i].section->decoder.blockIndex = data + offset;
        offset += list[i].sizes.blockIndex;
    }
    for (int i = 0; i < count; i++) {
        if (list[i].sizes.sizeTable > size - offset) return false;
        list[i].section->decoder.sizeTable = data + offset;
        offset += list[i].sizes.sizeTable;
    }
    for (int i = 0; i < count; i++) {
        if (list[i].sizes.blocks > 0) offset = alignUp(offset, 64);
        if (offset > size || list[i].sizes.blocks > size - offset) return false;
        list[i].section->decoder.blocks = data + offset;
        offset += list[i].sizes.blocks;
    }
    for (int i = 0; i < count; i++) {
        TableSection& s = *list[i].section;
        if (!checkBlockIndex(s.decoder, s.layout.tableSize)) return false;
        s.present = true;
    }
    return true;
}

void reportCorrupted() {
    std::fputs("Corrupted table.\n", stderr);
    std::fflush(stderr);
}

}  // namespace

bool parseWdl(TbEntry& entry, const uint8_t* data, size_t size) {
    const TbMaterial& m = entry.material;
    for (auto& file : entry.sections)
        for (TableSection& s : file)
            s = TableSection{};
    if (size < 5 || readLe32(data) != WDL_MAGIC) return false;

    const bool split = data[4] & 1;
    const int files = m.hasPawns && (data[4] & 2) ? 4 : 1;
    const int variants = split ? 2 : 1;
    // Probes of either side to move need both variants unless the material is symmetric.
    if (!split && !m.symmetric) return false;

    size_t offset = 5;
    uint8_t leadingCode = 0;
    for (int f = 0; f < (m.hasPawns ? 4 : 1); f++)
        if (!readSectionHeader(m, data, size, offset, f, variants, entry.sections[f], leadingCode))
            return false;
    offset = alignUp(offset, 2);

    Placement list[8];
    int count = 0;
    for (int f = 0; f < files; f++) {
        for (int v = 0; v < variants; v++) {
            TableSection& s = entry.sections[f][v];
            if (!readDecoderHeader(s.decoder, data, size, offset, s.layout.tableSize, true,
                                   list[count].sizes))
                return false;
            list[count++].section = &s;
        }
    }
    return placeSections(list, count, data, size, offset);
}

bool parseDtz(DtzEntry& entry, const uint8_t* data, size_t size) {
    const TbMaterial& m = entry.material;
    for (TableSection& s : entry.sections)
        s = TableSection{};
    entry.maps = nullptr;
    if (size < 5 || readLe32(data) != DTZ_MAGIC) return false;
    const int files = m.hasPawns && (data[4] & 2) ? 4 : 1;

    size_t offset = 5;
    uint8_t leadingCode = 0;
    for (int f = 0; f < (m.hasPawns ? 4 : 1); f++)
        if (!readSectionHeader(m, data, size, offset, f, 1, &entry.sections[f], leadingCode))
            return false;
    offset = alignUp(offset, 2);

    Placement list[4];
    for (int f = 0; f < files; f++) {
        TableSection& s = entry.sections[f];
        if (!readDecoderHeader(s.decoder, data, size, offset, s.layout.tableSize, false,
                               list[f].sizes))
            return false;
        list[f].section = &s;
        // A symmetric material with pawns is always probed as its first variant; a file that
        // claims the other one would send the one-ply search into itself.
        if (m.symmetric && m.hasPawns && (s.decoder.flags & 1)) return false;
    }

    // Value maps: four per file whose decoder uses them, each a length byte and its values.
    entry.maps = data + offset;
    const size_t mapsStart = offset;
    for (int f = 0; f < files; f++) {
        if (!(entry.sections[f].decoder.flags & 2)) continue;
        for (int k = 0; k < 4; k++) {
            if (offset >= size) return false;
            uint8_t length = data[offset++];
            if (offset - mapsStart > 0xFFFF || length > size - offset) return false;
            entry.mapOffset[f][k] = uint16_t(offset - mapsStart);
            entry.mapLength[f][k] = length;
            offset += length;
        }
    }
    offset = alignUp(offset, 2);
    return placeSections(list, files, data, size, offset);
}

bool loadWdl(TbEntry& entry) {
    const std::string name = entry.material.name;
    entry.mapping = mapTableFile(name, ".rtbw", true);
    if (!entry.mapping.data) return false;
    if (!parseWdl(entry, entry.mapping.data, entry.mapping.size)) {
        reportCorrupted();
        releaseEntry(entry);
        return false;
    }
    return true;
}

bool loadDtz(DtzEntry& entry) {
    // Many sets come without DTZ files: a missing one is no error.
    entry.mapping = mapTableFile(entry.material.name, ".rtbz", false);
    if (!entry.mapping.data) return false;
    if (!parseDtz(entry, entry.mapping.data, entry.mapping.size)) {
        reportCorrupted();
        return false;
    }
    return true;
}
