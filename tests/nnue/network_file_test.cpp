// Network files: what the loader accepts, what it refuses and why, and that a refused file
// leaves the network in use as it was.
#include <cstring>
#include <fstream>

#include "tests/nnue/helpers.h"

namespace {

// Serialises net into a buffer sized up front, because writeNetwork gets only a bare pointer and
// no length. The result is a valid image, which the tests below read back, damage or write to
// disk.
std::vector<uint8_t> imageOf(const Network& net) {
    std::vector<uint8_t> bytes(NETWORK_FILE_BYTES);
    writeNetwork(net, bytes.data());
    return bytes;
}

// Overwrites four bytes, lowest byte first, whatever the host's byte order: 512 becomes 00 02 00
// 00. The bytes from at to at + 3 must already exist, as the vector is not grown.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Binary mode keeps weight bytes that look like line ends from being translated on some platforms.
// The stream closes on return, so the loader can open the file straight afterwards.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Compares field by field, so that padding in the struct, if there is any, cannot affect the
// result.
bool sameNetwork(const Network& a, const Network& b) {
    return std::memcmp(a.w1, b.w1, sizeof a.w1) == 0 && std::memcmp(a.b1, b.b1, sizeof a.b1) == 0 &&
           std::memcmp(a.w2, b.w2, sizeof a.w2) == 0 && a.b2 == b.b2;
}

// The active network and its name back as they were after each test.
struct ActiveNetworkRestore {
    // The copy is taken at construction, so the object must be declared before the test's first
    // loadEvalFile. The destructor also runs when a failed ASSERT returns early from the test.
    std::unique_ptr<Network> saved = std::make_unique<Network>(ActiveNetwork);
    std::string name = ActiveNetworkName;
    ~ActiveNetworkRestore() {
        ActiveNetwork = *saved;
        ActiveNetworkName = name;
    }
};

}  // namespace

TEST(NetworkFile, WrittenAndReadBackUnchanged) {
    const auto net = randomNetwork(31);
    const std::vector<uint8_t> bytes = imageOf(*net);
    // The size is a literal, so a layout change made alike in the writer and the reader still
    // fails here.
    ASSERT_EQ(bytes.size(), 394788u);
    auto back = std::make_unique<Network>();
    ASSERT_EQ(readNetwork(bytes.data(), bytes.size(), *back), NetworkError::None);
    EXPECT_TRUE(sameNetwork(*net, *back));
}

TEST(NetworkFile, TheBuiltInNetworkIsValidAndActiveAtStartUp) {
    auto builtIn = std::make_unique<Network>();
    ASSERT_EQ(readNetwork(DefaultNetworkBytes, DefaultNetworkSize, *builtIn), NetworkError::None);
    // Holds only while no earlier test in the same process has left another network active, which
    // is why tests that load one use ActiveNetworkRestore.
    EXPECT_TRUE(sameNetwork(*builtIn, ActiveNetwork));
}

TEST(NetworkFile, EachKindOfBadImageIsRefusedWithItsReason) {
    const std::vector<uint8_t> good = imageOf(*randomNetwork(32));
    // Each call edits a fresh copy of the good image, so a case carries its own damage and nothing
    // from the others.
    auto damaged = [&good](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // The expected errors also fix which check wins. Six bytes of text are a wrong magic, not a
    // short file, while a correct magic with nothing after it is truncated. Header edits keep the
    // full length, so they must be reported by field and not as a checksum mismatch.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        NetworkError error;
    } cases[] = {
        {"empty", {}, NetworkError::Magic},
        {"other magic", damaged([](auto& b) { b[0] = 'X'; }), NetworkError::Magic},
        {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}, NetworkError::Magic},
        {"magic only", {'D', 'R', 'N', 'N'}, NetworkError::Truncated},
        {"version 2", damaged([](auto& b) { putU32(b, 4, 2); }), NetworkError::Version},
        {"half a header", damaged([](auto& b) { b.resize(20); }), NetworkError::Truncated},
        {"512 hidden", damaged([](auto& b) { putU32(b, 12, 512); }), NetworkError::Shape},
        {"other inputs", damaged([](auto& b) { putU32(b, 8, 769); }), NetworkError::Shape},
        {"QA 127", damaged([](auto& b) { putU32(b, 16, 127); }), NetworkError::Quantisation},
        {"scale 410", damaged([](auto& b) { putU32(b, 24, 410); }), NetworkError::Quantisation},
        {"header only", damaged([](auto& b) { b.resize(NETWORK_HEADER_BYTES); }),
         NetworkError::Truncated},
        {"last byte missing", damaged([](auto& b) { b.pop_back(); }), NetworkError::Truncated},
        {"a byte too many", damaged([](auto& b) { b.push_back(0); }), NetworkError::Oversized},
        {"a weight changed", damaged([](auto& b) { b[1000] ^= 1; }), NetworkError::Checksum},
        {"checksum changed", damaged([](auto& b) { b[28] ^= 0x80; }), NetworkError::Checksum},
    };
    const auto before = randomNetwork(33);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The target starts as a network from a different seed than the image, so even a partial
        // copy made before the refusal would show in the comparison.
        auto out = std::make_unique<Network>(*before);
        EXPECT_EQ(readNetwork(c.bytes.data(), c.bytes.size(), *out), c.error);
        EXPECT_TRUE(sameNetwork(*out, *before)) << "a refused image must not be read";
    }
}

TEST(NetworkFile, EvalFileNamesTheFileAndTheReasonAndKeepsTheNetworkInUse) {
    ActiveNetworkRestore restore;
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto net = randomNetwork(34);
    const std::string goodPath = dir.file("good.nnue");
    writeFile(goodPath, imageOf(*net));
    std::vector<uint8_t> truncated = imageOf(*net);
    // The header survives the cut, so the reason is the missing length and not the magic.
    truncated.resize(truncated.size() / 2);
    writeFile(dir.file("half.nnue"), truncated);
    std::vector<uint8_t> otherShape = imageOf(*net);
    // Offset 12 holds the hidden size, as in the "512 hidden" case above. The file keeps its full
    // length, so only the shape is at odds.
    putU32(otherShape, 12, 128);
    writeFile(dir.file("small.nnue"), otherShape);
    std::vector<uint8_t> corrupted = imageOf(*net);
    // One flipped bit leaves the length and header fields alone, so only the checksum can reveal
    // it.
    corrupted[5000] ^= 0x10;
    writeFile(dir.file("bad sum.nnue"), corrupted);

    // A good file becomes the network in use.
    EXPECT_EQ(loadEvalFile(goodPath), "EvalFile " + goodPath + " loaded");
    // Fatal, because the refusals below are judged by whether this network stays in use.
    ASSERT_TRUE(sameNetwork(ActiveNetwork, *net));
    EXPECT_EQ(ActiveNetworkName, goodPath);

    const struct {
        std::string path;
        const char* reason;
    } bad[] = {
        {dir.file("absent.nnue"), "cannot be read"},
        {dir.path, "cannot be read"},  // a directory
        {dir.file("half.nnue"), "truncated"},
        {dir.file("small.nnue"), "another network shape"},
        {dir.file("bad sum.nnue"), "checksum mismatch"},
    };
    // No reload between cases: every refusal must leave both the weights and the name intact for
    // the next one.
    for (const auto& c : bad) {
        EXPECT_EQ(loadEvalFile(c.path),
                  "EvalFile " + c.path + " refused: " + c.reason + "; keeping " + goodPath);
        EXPECT_TRUE(sameNetwork(ActiveNetwork, *net)) << c.path;
    }

    // "<empty>" and an empty value bring the built-in network back.
    auto builtIn = std::make_unique<Network>();
    ASSERT_EQ(readNetwork(DefaultNetworkBytes, DefaultNetworkSize, *builtIn), NetworkError::None);
    // Each pass loads the good file first; otherwise the second name would find the built-in
    // network already active and prove nothing.
    for (const char* name : {"<empty>", ""}) {
        writeFile(goodPath, imageOf(*net));
        ASSERT_EQ(loadEvalFile(goodPath), "EvalFile " + goodPath + " loaded");
        EXPECT_EQ(loadEvalFile(name), "EvalFile <empty> (the built-in network) loaded");
        EXPECT_TRUE(sameNetwork(ActiveNetwork, *builtIn));
        EXPECT_EQ(ActiveNetworkName, "");
    }
    // The loop ended on the built-in network, so the refusal must describe that as the one kept,
    // not a path.
    EXPECT_EQ(loadEvalFile(dir.file("absent.nnue")), "EvalFile " + dir.file("absent.nnue") +
                                                         " refused: cannot be read; keeping the "
                                                         "built-in network");
}
