// The evaluation network's weights in memory, and reading them from a network file. One
// network is active at a time; every search thread reads it, and it is replaced only while
// no search runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "nnue/format.h"

struct Network {
    // Input weights, feature by feature: the NETWORK_HIDDEN weights an input adds to the
    // accumulator lie side by side.
    alignas(64) int16_t w1[NETWORK_INPUTS * NETWORK_HIDDEN];
    alignas(64) int16_t b1[NETWORK_HIDDEN];
    alignas(64) int16_t w2[2 * NETWORK_HIDDEN];  // the side to move's half first
    int32_t b2;
};

constexpr size_t NETWORK_FILE_BYTES = NETWORK_HEADER_BYTES + networkPayloadBytes(NETWORK_HIDDEN);

// Why a network file was refused.
enum class NetworkError : uint8_t {
    None,
    Unreadable,    // missing, a directory, or no permission
    Magic,         // not a network file at all
    Version,       // a format this engine does not read
    Shape,         // other input or hidden sizes
    Quantisation,  // other quantisation or scale constants
    Truncated,     // shorter than its header and shape say
    Oversized,     // bytes beyond the last weight
    Checksum,      // the weights do not match the header's checksum
};

// A few words naming the fault, for the info string ("checksum mismatch").
const char* networkErrorText(NetworkError error);

// Reads a whole network file image into `out`. `out` is written only when the image is
// accepted; a refused one leaves it as it was.
NetworkError readNetwork(const uint8_t* bytes, size_t size, Network& out);
NetworkError readNetworkFile(const std::string& path, Network& out);

// The file image of a network, the header's checksum filled in.
void writeNetwork(const Network& network, uint8_t* bytes);

// The network the engine evaluates with, and the file it came from ("" for the built-in one).
extern Network ActiveNetwork;
extern std::string ActiveNetworkName;

// The network built into the program (nnue/default.nnue at build time).
extern const uint8_t DefaultNetworkBytes[];
extern const size_t DefaultNetworkSize;

// Start-up: the built-in network becomes the active one. Safe to call more than once.
void initNetwork();

// The EvalFile option: "" or "<empty>" names the built-in network, anything else a file.
// Returns the one line to tell the GUI (without the "info string " prefix): what was loaded,
// or the file and why it was refused, the active network kept.
std::string loadEvalFile(const std::string& name);

// The Use NNUE option: whether searches at full strength evaluate with the network. Read by
// every search thread at the start of its search; written only between searches.
void setNetworkEnabled(bool enabled);
bool networkEnabled();
