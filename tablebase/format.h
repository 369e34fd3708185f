// The byte layout of WDL (.rtbw) and DTZ (.rtbz) files: headers, decoders and sections.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tablebase/registry.h"

constexpr uint32_t WDL_MAGIC = 0x5D23E871;
constexpr uint32_t DTZ_MAGIC = 0xA50C66D7;

// Maps the entry's .rtbw file and builds its decoders; reports and fails on a missing or
// damaged file.
bool loadWdl(TbEntry& entry);
// Maps the .rtbz file of the material and builds its decoders; a missing file fails silently.
bool loadDtz(DtzEntry& entry);

// Builds the decoders of an entry from file bytes in memory, checking that every section lies
// inside them and every field is in range. The bytes must outlive the entry's use.
bool parseWdl(TbEntry& entry, const uint8_t* data, size_t size);
bool parseDtz(DtzEntry& entry, const uint8_t* data, size_t size);
