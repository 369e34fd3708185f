// libFuzzer target: network files from arbitrary bytes. The first byte picks how the rest is
// used: as a whole file image, which the loader must refuse or accept without reading
// outside it; or as weights under a header that fits, with the checksum filled in, so that
// accepted networks of any weights are evaluated too. Their vector and portable arithmetic
// must agree, and no sanitizer may object to either.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/position.h"
#include "engine/startup.h"
#include "nnue/inference.h"

namespace {

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1",
};

// A file image whose weights repeat the fuzzer's bytes, with a header that fits them.
std::vector<uint8_t> validImage(const uint8_t* data, size_t size) {
    auto net = std::make_unique<Network>();
    std::vector<uint8_t> bytes(NETWORK_FILE_BYTES);
    writeNetwork(*net, bytes.data());
    for (size_t i = NETWORK_HEADER_BYTES; i < bytes.size() && size > 0; ++i)
        bytes[i] = data[(i - NETWORK_HEADER_BYTES) % size];
    const uint32_t sum =
        networkChecksum(bytes.data() + NETWORK_HEADER_BYTES, bytes.size() - NETWORK_HEADER_BYTES);
    for (int i = 0; i < 4; ++i)
        bytes[28 + size_t(i)] = uint8_t(sum >> (8 * i));
    return bytes;
}

void evaluateEverywhere(const Network& net) {
    static Position* pos = new Position();
    static Accumulator* vector = new Accumulator();
    static Accumulator* portable = new Accumulator();
    for (const char* fen : Positions) {
        if (!pos->setFen(fen)) std::abort();
        refreshAccumulator(net, *pos, *vector);
        refreshAccumulatorPortable(net, *pos, *portable);
        if (std::memcmp(vector->values, portable->values, sizeof vector->values) != 0) std::abort();
        for (Color side : {White, Black})
            if (networkOutput(net, *vector, side) != networkOutputPortable(net, *vector, side))
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (initGlobalTables(), true);
    (void)ready;
    if (size < 1) return 0;
    // An exact-size heap copy, so that any read past the end is caught.
    std::vector<uint8_t> bytes = data[0] % 2 == 0 ? std::vector<uint8_t>(data + 1, data + size)
                                                  : validImage(data + 1, size - 1);
    static Network* net = new Network();
    const NetworkError error = readNetwork(bytes.data(), bytes.size(), *net);
    if (data[0] % 2 == 1 && error != NetworkError::None) std::abort();
    if (error == NetworkError::None) evaluateEverywhere(*net);
    return 0;
}
