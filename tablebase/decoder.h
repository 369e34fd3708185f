// Decompression of one table section: canonical prefix codes over a symbol-pair grammar,
// in fixed-size blocks located through a sparse block index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TableDecoder {
    const uint8_t* blockIndex = nullptr;  // 6-byte entries: 32-bit block, 16-bit offset
    const uint8_t* sizeTable = nullptr;   // 16-bit value counts minus 1, one per block
    const uint8_t* blocks = nullptr;
    const uint8_t* firstSymbol = nullptr;  // 16-bit first symbol per code length, in place
    const uint8_t* symbols = nullptr;      // 24-bit symbol definitions, in place
    uint64_t indexEntries = 0;
    uint64_t sizeEntries = 0;  // real plus extra blocks
    uint64_t realBlocks = 0;
    uint32_t symbolCount = 0;
    uint8_t blockSizeBits = 0;
    uint8_t indexBits = 0;
    uint8_t minLength = 0;
    uint8_t maxLength = 0;
    uint8_t flags = 0;  // header flags; DTZ files keep their meaning bits here
    bool constant = false;
    uint8_t constantValue = 0;
    std::vector<uint64_t> codeBase;     // per code length, left-aligned in 64 bits
    std::vector<uint8_t> symbolLength;  // a symbol stands for symbolLength + 1 values
};

// Sizes in bytes of the block index, size table and block area that follow the headers.
struct SectionSizes {
    uint64_t blockIndex = 0, sizeTable = 0, blocks = 0;
};

// Reads the decoder header at `offset` (advanced past it) for a section of `tableSize` values.
// Constant WDL tables take their value from the header, constant DTZ tables are 0. Returns false
// when a field is out of range or the header runs past the file.
bool readDecoderHeader(TableDecoder& d, const uint8_t* file, size_t fileSize, size_t& offset,
                       uint64_t tableSize, bool wdl, SectionSizes& sizes);

// Checks the block index and size table once the sections are placed: every block number it
// names has a size entry (an index entry may name an extra one and walk back from there) and
// the real blocks hold at least `tableSize` values.
bool checkBlockIndex(const TableDecoder& d, uint64_t tableSize);

// The value at `index`, or -1 when the block data is damaged.
int decodeValue(const TableDecoder& d, uint64_t index);
