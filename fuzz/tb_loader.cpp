// libFuzzer target: table files from arbitrary bytes. The first byte picks the material and the
// file kind; the loader must refuse or accept without reading outside the bytes, and every
// value of an accepted table must decode inside them too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tablebase/format.h"

namespace {

const char* const Materials[] = {"KQvK",  "KRvK",  "KPvK",   "KBvKB",  "KRvKR",  "KPvKP",
                                 "KQvKP", "KRvKP", "KBBBvK", "KRPvKR", "KNNvKP", "KQRvKR"};
constexpr int MATERIALS = sizeof Materials / sizeof Materials[0];

void decodeSpread(const TableSection& s) {
    if (!s.present) return;
    uint64_t step = s.layout.tableSize / 97 + 1;
    for (uint64_t i = 0; i < s.layout.tableSize; i += step)
        decodeValue(s.decoder, i);
    decodeValue(s.decoder, s.layout.tableSize - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (buildIndexTables(), true);
    (void)ready;
    if (size < 1) return 0;
    const int material = data[0] % MATERIALS;
    const bool wdl = (data[0] / MATERIALS) % 2 == 0;
    // An exact-size heap copy, so that any read past the end is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);

    static TbEntry entry;
    static DtzEntry dtz;
    if (wdl) {
        materialFromName(Materials[material], entry.material);
        if (!parseWdl(entry, bytes.data(), bytes.size())) return 0;
        for (auto& file : entry.sections)
            for (const TableSection& s : file)
                decodeSpread(s);
    } else {
        materialFromName(Materials[material], dtz.material);
        if (!parseDtz(dtz, bytes.data(), bytes.size())) return 0;
        for (const TableSection& s : dtz.sections)
            decodeSpread(s);
    }
    return 0;
}
