/*
 * Converts between the network file's bytes and a Network, and holds the active network, its name
 * and the on/off flag. A reader passes checkHeader before any weight is stored, then walks the
 * same block order as the writer, with b2 handled last by each. Loading by option goes through a
 * separate candidate, and the active network and its name change together. The active network has
 * no lock here, so callers must keep replacement apart from use; only the flag is atomic.
 */
#include "nnue/network.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

Network ActiveNetwork;
std::string ActiveNetworkName;

namespace {

// The Use NNUE option's default, so that every program starts with the engine's evaluation.
std::atomic<bool> NetworkEnabled{true};

// Built from single bytes, so neither the host's byte order nor the alignment of p matters. The
// casts come before the shifts, since a top byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes FE FF give 0xFFFE, which is -2.
int16_t readI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }

void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void writeI16(uint8_t* p, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

// The one place that fixes the order of the int16 blocks in the file. NetworkRef is deduced as
// const for the writer and plain for the reader, so one walk serves both. b2 is 32 bits wide, so
// the callers handle it after the walk.
template <typename NetworkRef, typename Visit>
void forEachBlock(NetworkRef& network, Visit visit) {
    visit(network.w1, size_t(NETWORK_INPUTS) * NETWORK_HIDDEN);
    visit(network.b1, size_t(NETWORK_HIDDEN));
    visit(network.w2, size_t(2 * NETWORK_HIDDEN));
}

NetworkError checkHeader(const uint8_t* bytes, size_t size) {
    // Each field is checked as soon as enough bytes are there for it, so that a short file
    // of another kind is named as such rather than as truncated.
    if (size < 4 || std::memcmp(bytes, NETWORK_MAGIC, 4) != 0) return NetworkError::Magic;
    if (size < 8) return NetworkError::Truncated;
    if (readU32(bytes + 4) != NETWORK_VERSION) return NetworkError::Version;
    if (size < NETWORK_HEADER_BYTES) return NetworkError::Truncated;
    if (readU32(bytes + 8) != NETWORK_INPUTS || readU32(bytes + 12) != NETWORK_HIDDEN)
        return NetworkError::Shape;
    if (readU32(bytes + 16) != NETWORK_QA || readU32(bytes + 20) != NETWORK_QB ||
        readU32(bytes + 24) != NETWORK_SCALE)
        return NetworkError::Quantisation;
    // The shape is already known to match, so exactly one size is right. The size tests must
    // precede the checksum, which reads the full payload whatever size says.
    if (size < NETWORK_FILE_BYTES) return NetworkError::Truncated;
    if (size > NETWORK_FILE_BYTES) return NetworkError::Oversized;
    const uint8_t* payload = bytes + NETWORK_HEADER_BYTES;
    if (networkChecksum(payload, NETWORK_FILE_BYTES - NETWORK_HEADER_BYTES) != readU32(bytes + 28))
        return NetworkError::Checksum;
    return NetworkError::None;
}

}  // namespace

const char* networkErrorText(NetworkError error) {
    switch (error) {
    case NetworkError::None: return "accepted";
    case NetworkError::Unreadable: return "cannot be read";
    case NetworkError::Magic: return "not a network file";
    case NetworkError::Version: return "unknown format version";
    case NetworkError::Shape: return "another network shape";
    case NetworkError::Quantisation: return "other quantisation constants";
    case NetworkError::Truncated: return "truncated";
    case NetworkError::Oversized: return "longer than its shape";
    case NetworkError::Checksum: return "checksum mismatch";
    }
    return "";
}

NetworkError readNetwork(const uint8_t* bytes, size_t size, Network& out) {
    if (const NetworkError error = checkHeader(bytes, size); error != NetworkError::None)
        return error;
    const uint8_t* p = bytes + NETWORK_HEADER_BYTES;
    // p is captured by reference and carries on from block to block, so after the walk it points
    // at b2.
    forEachBlock(out, [&p](int16_t* values, size_t count) {
        for (size_t i = 0; i < count; ++i, p += 2)
            values[i] = readI16(p);
    });
    out.b2 = static_cast<int32_t>(readU32(p));
    return NetworkError::None;
}

NetworkError readNetworkFile(const std::string& path, Network& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return NetworkError::Unreadable;
    // One byte more than a network needs tells an oversized file from a complete one.
    std::vector<uint8_t> bytes(NETWORK_FILE_BYTES + 1);
    // A short read is not an error here: size holds the bytes that came, and checkHeader judges
    // them. The error flag must be fetched before fclose ends the stream.
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return NetworkError::Unreadable;
    return readNetwork(bytes.data(), size, out);
}

void writeNetwork(const Network& network, uint8_t* bytes) {
    std::memcpy(bytes, NETWORK_MAGIC, 4);
    // In header order from offset 4: field i goes to 4 + 4 * i, so the scale, i = 5, lands at 24.
    // The checksum's slot at 28 is filled last, once the payload it covers is written.
    const uint32_t fields[] = {NETWORK_VERSION, NETWORK_INPUTS, NETWORK_HIDDEN,
                               NETWORK_QA,      NETWORK_QB,     NETWORK_SCALE};
    for (size_t i = 0; i < 6; ++i)
        writeU32(bytes + 4 + 4 * i, fields[i]);
    uint8_t* p = bytes + NETWORK_HEADER_BYTES;
    forEachBlock(network, [&p](const int16_t* values, size_t count) {
        for (size_t i = 0; i < count; ++i, p += 2)
            writeI16(p, values[i]);
    });
    writeU32(p, static_cast<uint32_t>(network.b2));
    const uint8_t* payload = bytes + NETWORK_HEADER_BYTES;
    writeU32(bytes + 28, networkChecksum(payload, NETWORK_FILE_BYTES - NETWORK_HEADER_BYTES));
}

// The guard also protects a network loaded since: without it a second call would put the built-in
// one back.
void initNetwork() {
    static bool done = false;
    if (done) return;
    done = true;
    // The build checks the embedded file's size; its contents are checked here like any file.
    readNetwork(DefaultNetworkBytes, DefaultNetworkSize, ActiveNetwork);
    ActiveNetworkName.clear();
}

std::string loadEvalFile(const std::string& name) {
    const bool builtIn = name.empty() || name == "<empty>";
    // Read into a copy first: a refused file leaves the active network untouched.
    auto candidate = std::make_unique<Network>();
    const NetworkError error =
        builtIn ? readNetwork(DefaultNetworkBytes, DefaultNetworkSize, *candidate)
                : readNetworkFile(name, *candidate);
    const std::string shown = builtIn ? "<empty> (the built-in network)" : name;
    // The name still describes the network in use at this point, as it changes only after a
    // successful copy.
    if (error != NetworkError::None) {
        const std::string kept =
            ActiveNetworkName.empty() ? "the built-in network" : ActiveNetworkName;
        return "EvalFile " + shown + " refused: " + networkErrorText(error) + "; keeping " + kept;
    }
    std::memcpy(&ActiveNetwork, candidate.get(), sizeof ActiveNetwork);
    ActiveNetworkName = builtIn ? "" : name;
    return "EvalFile " + shown + " loaded";
}

// Relaxed order is enough because the flag stands alone and announces no other data.
void setNetworkEnabled(bool enabled) { NetworkEnabled.store(enabled, std::memory_order_relaxed); }

bool networkEnabled() { return NetworkEnabled.load(std::memory_order_relaxed); }
