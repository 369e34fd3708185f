// Decoder set-up from a section header, and the decompression of one value.
#include "tablebase/decoder.h"

namespace {

uint16_t readLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The longest code and the largest block the reader supports; no real table comes near.
constexpr int MAX_CODE_LENGTH = 32;
constexpr int MAX_BLOCK_BITS = 24;
constexpr int MAX_INDEX_BITS = 31;
constexpr int MAX_SYMBOL_LENGTH = 255;

uint32_t symbolLeft(const TableDecoder& d, uint32_t s) {
    const uint8_t* w = d.symbols + 3 * s;
    return uint32_t(w[0] | (w[1] & 0x0F) << 8);
}
uint32_t symbolRight(const TableDecoder& d, uint32_t s) {
    const uint8_t* w = d.symbols + 3 * s;
    return uint32_t(w[1] >> 4 | w[2] << 4);
}
bool isLeaf(const TableDecoder& d, uint32_t s) { return symbolRight(d, s) == 0xFFF; }

// Lengths of every symbol's expansion. The grammar comes from the file, so references must
// name defined symbols and must not loop; an explicit stack keeps deep chains off the call stack.
bool computeSymbolLengths(TableDecoder& d) {
    const uint32_t n = d.symbolCount;
    std::vector<uint8_t> state(n, 0);  // 0 = not seen, 1 = on the stack, 2 = done
    std::vector<uint32_t> stack;
    d.symbolLength.assign(n, 0);
    for (uint32_t root = 0; root < n; root++) {
        if (state[root] == 2) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            uint32_t s = stack.back();
            if (isLeaf(d, s)) {
                state[s] = 2;
                stack.pop_back();
                continue;
            }
            uint32_t l = symbolLeft(d, s), r = symbolRight(d, s);
            if (l >= n || r >= n) return false;
            state[s] = 1;
            bool waiting = false;
            for (uint32_t c : {l, r}) {
                if (state[c] == 1) return false;  // a cycle
                if (state[c] == 0) {
                    stack.push_back(c);
                    waiting = true;
                }
            }
            if (waiting) continue;
            int len = d.symbolLength[l] + d.symbolLength[r] + 1;
            if (len > MAX_SYMBOL_LENGTH) return false;
            d.symbolLength[s] = uint8_t(len);
            state[s] = 2;
            stack.pop_back();
        }
    }
    return true;
}

// Big-endian bit window over one block; bytes past the block read as zero.
struct BitReader {
    const uint8_t* next;
    const uint8_t* end;
    uint64_t code = 0;
    int bits = 0;  // valid bits at the top of code

    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++, next++)
            w = w << 8 | (next < end ? *next : 0);
        return w;
    }
    BitReader(const uint8_t* start, const uint8_t* stop) : next(start), end(stop) {
        code = uint64_t(word()) << 32;
        code |= word();
        bits = 64;
    }
    void consume(int length) {
        code <<= length;
        bits -= length;
        if (bits <= 32) {
            code |= uint64_t(word()) << (32 - bits);
            bits += 32;
        }
    }
};

}  // namespace

bool readDecoderHeader(TableDecoder& d, const uint8_t* file, size_t fileSize, size_t& offset,
                       uint64_t tableSize, bool wdl, SectionSizes& sizes) {
    d = TableDecoder{};
    sizes = SectionSizes{};
    if (offset + 2 > fileSize) return false;
    const uint8_t* h = file + offset;
    d.flags = h[0];
    if (h[0] & 0x80) {
        d.constant = true;
        d.constantValue = wdl ? h[1] : 0;
        offset += 2;
        return !wdl || d.constantValue <= 4;
    }
    if (offset + 12 > fileSize) return false;
    d.blockSizeBits = h[1];
    d.indexBits = h[2];
    d.realBlocks = readLe32(h + 4);
    d.sizeEntries = d.realBlocks + h[3];
    d.maxLength = h[8];
    d.minLength = h[9];
    if (d.blockSizeBits < 1 || d.blockSizeBits > MAX_BLOCK_BITS) return false;
    if (d.indexBits < 1 || d.indexBits > MAX_INDEX_BITS) return false;
    if (d.minLength < 1 || d.minLength > d.maxLength || d.maxLength > MAX_CODE_LENGTH) return false;
    if (d.realBlocks == 0 || tableSize == 0) return false;

    const size_t lengths = size_t(d.maxLength - d.minLength + 1);
    if (offset + 12 + 2 * lengths > fileSize) return false;
    d.firstSymbol = h + 10;
    d.symbolCount = readLe16(h + 10 + 2 * lengths);
    d.symbols = h + 12 + 2 * lengths;
    size_t headerSize = 12 + 2 * lengths + 3 * size_t(d.symbolCount) + (d.symbolCount & 1);
    if (d.symbolCount == 0 || offset + headerSize > fileSize) return false;
    if (!computeSymbolLengths(d)) return false;

    // Canonical code: the smallest left-aligned code word of each length.
    d.codeBase.assign(lengths, 0);
    for (int i = int(lengths) - 2; i >= 0; i--)
        d.codeBase[i] = (d.codeBase[i + 1] + readLe16(d.firstSymbol + 2 * i) -
                         readLe16(d.firstSymbol + 2 * (i + 1))) /
                        2;
    for (size_t i = 0; i < lengths; i++) {
        int length = d.minLength + int(i);
        // A start beyond the code space of its length can only come from a damaged header.
        if (d.codeBase[i] >= (uint64_t(1) << length)) return false;
        d.codeBase[i] <<= 64 - length;
    }

    d.indexEntries = (tableSize + (uint64_t(1) << d.indexBits) - 1) >> d.indexBits;
    sizes.blockIndex = 6 * d.indexEntries;
    sizes.sizeTable = 2 * d.sizeEntries;
    sizes.blocks = d.realBlocks << d.blockSizeBits;
    offset += headerSize;
    return true;
}

bool checkBlockIndex(const TableDecoder& d, uint64_t tableSize) {
    if (d.constant) return true;
    for (uint64_t i = 0; i < d.indexEntries; i++)
        if (readLe32(d.blockIndex + 6 * i) >= d.sizeEntries) return false;
    uint64_t values = 0;
    for (uint64_t b = 0; b < d.realBlocks; b++)
        values += uint64_t(readLe16(d.sizeTable + 2 * b)) + 1;
    return values >= tableSize;
}

int decodeValue(const TableDecoder& d, uint64_t index) {
    if (d.constant) return d.constantValue;

    // The block index names a block and a value near the middle of its 2^indexBits range.
    uint64_t main = index >> d.indexBits;
    if (main >= d.indexEntries) return -1;
    int64_t lit =
        int64_t(index & ((uint64_t(1) << d.indexBits) - 1)) - (int64_t(1) << (d.indexBits - 1));
    const uint8_t* entry = d.blockIndex + 6 * main;
    uint64_t block = readLe32(entry);
    lit += readLe16(entry + 4);
    if (block >= d.sizeEntries) return -1;

    // Walk to the block that holds the value.
    if (lit < 0) {
        do {
            if (block == 0) return -1;
            block--;
            lit += int64_t(readLe16(d.sizeTable + 2 * block)) + 1;
        } while (lit < 0);
    } else {
        while (block < d.sizeEntries && lit > int64_t(readLe16(d.sizeTable + 2 * block))) {
            lit -= int64_t(readLe16(d.sizeTable + 2 * block)) + 1;
            block++;
        }
    }
    if (block >= d.realBlocks) return -1;

    // Decode symbols until the one that covers the value.
    const uint64_t blockBytes = uint64_t(1) << d.blockSizeBits;
    const uint8_t* start = d.blocks + (block << d.blockSizeBits);
    BitReader reader(start, start + blockBytes);
    const uint64_t maxBits = blockBytes * 8;
    uint64_t usedBits = 0;
    uint32_t symbol;
    for (;;) {
        int l = 0;
        while (reader.code < d.codeBase[l])
            l++;
        int length = d.minLength + l;
        symbol = readLe16(d.firstSymbol + 2 * l) +
                 uint32_t((reader.code - d.codeBase[l]) >> (64 - length));
        if (symbol >= d.symbolCount) return -1;
        if (lit < int64_t(d.symbolLength[symbol]) + 1) break;
        lit -= int64_t(d.symbolLength[symbol]) + 1;
        usedBits += uint64_t(length);
        if (usedBits >= maxBits) return -1;
        reader.consume(length);
    }

    // Descend the symbol's pair tree to the leaf holding the value.
    while (!isLeaf(d, symbol)) {
        uint32_t left = symbolLeft(d, symbol);
        if (lit < int64_t(d.symbolLength[left]) + 1) {
            symbol = left;
        } else {
            lit -= int64_t(d.symbolLength[left]) + 1;
            symbol = symbolRight(d, symbol);
        }
    }
    return d.symbols[3 * symbol];
}
