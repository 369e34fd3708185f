// Loading data files: every record checked, a bad file named with the record at fault, and
// the held-out tenth chosen by the records' contents.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/train/fixture.h"
#include "train/data.h"

namespace {

// Writes generated records to temporary files, loads them back and checks two things: that the
// held-out set depends on what the records contain rather than on their order or file, and that a
// damaged file stops the load with a message locating the fault. Both tests start from seeded
// random games, so their bytes are the same on each run.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Collects the held-out records as 32-byte strings, because the same record has a different index
// in each load. Being a set, it ignores order and merges identical records.
std::set<std::string> validationRecords(const TrainingData& data) {
    std::set<std::string> set;
    for (uint32_t i : data.validation) {
        const uint8_t* r = data.record(i);
        set.insert(std::string(r, r + DATA_RECORD_BYTES));
    }
    return set;
}

TEST(TrainingData, LoadsEveryFileAndHoldsOutATenthByContent) {
    const std::vector<uint8_t> bytes = randomGameRecords(3000, 21);
    // The same records in reverse order, cut into two files.
    std::vector<uint8_t> reversed;
    // Walks back from the end one record at a time: with 96000 bytes the first pass copies 95968
    // to 96000. Bytes inside a record keep their order. The size must be a multiple of the record
    // size, or the unsigned i would step past 0 and wrap.
    for (size_t i = bytes.size(); i > 0; i -= DATA_RECORD_BYTES)
        reversed.insert(reversed.end(), bytes.begin() + long(i - DATA_RECORD_BYTES),
                        bytes.begin() + long(i));
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    writeBytes(dir.file("all.bin"), bytes);
    // The cut falls on a record boundary, giving files of 1000 and 2000 records.
    writeBytes(dir.file("a.bin"), {reversed.begin(), reversed.begin() + 1000 * 32});
    writeBytes(dir.file("b.bin"), {reversed.begin() + 1000 * 32, reversed.end()});

    TrainWorkers workers(3);
    TrainingData one, two;
    std::string error;
    ASSERT_TRUE(loadTrainingData({dir.file("all.bin")}, workers, one, error)) << error;
    ASSERT_TRUE(loadTrainingData({dir.file("a.bin"), dir.file("b.bin")}, workers, two, error))
        << error;
    EXPECT_EQ(one.size(), 3000u);
    EXPECT_EQ(two.size(), 3000u);
    EXPECT_EQ(one.training.size() + one.validation.size(), 3000u);
    // A tenth of 3000 is about 300, but the exact number follows from the contents, hence a range.
    EXPECT_GT(one.validation.size(), 200u);
    EXPECT_LT(one.validation.size(), 400u);
    EXPECT_EQ(validationRecords(one), validationRecords(two));
}

TEST(TrainingData, BadFilesStopTheLoadNamingFileAndRecord) {
    std::vector<uint8_t> bytes = randomGameRecords(500, 5);
    std::vector<uint8_t> badResult = bytes, badPadding = bytes, badPiece = bytes;
    badResult[123 * DATA_RECORD_BYTES + 26] = 3;
    // Byte 31 is the last of record 7.
    badPadding[7 * DATA_RECORD_BYTES + 31] = 1;
    badPiece[400 * DATA_RECORD_BYTES + 8] = 0xFF;  // nibble 15 is no piece
    std::vector<uint8_t> ragged = bytes;
    // 500 records are 16000 bytes; dropping 5 leaves 15995, the number expected in the message.
    ragged.resize(ragged.size() - 5);
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    writeBytes(dir.file("good.bin"), bytes);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        const char* message;
    };
    // The space after each record number keeps "record 7 " from matching record 70. Counted across
    // both files, record 123 would be 623.
    const Case cases[] = {
        {"result.bin", &badResult, "result.bin: record 123 "},
        {"padding.bin", &badPadding, "padding.bin: record 7 "},
        {"piece.bin", &badPiece, "piece.bin: record 400 "},
        {"ragged.bin", &ragged, "ragged.bin: 15995 bytes, not a whole number"},
    };
    TrainWorkers workers(4);
    for (const Case& c : cases) {
        writeBytes(dir.file(c.name), *c.bytes);
        TrainingData data;
        std::string error;
        // After a good file, so that the record's number counts within its own file.
        EXPECT_FALSE(
            loadTrainingData({dir.file("good.bin"), dir.file(c.name)}, workers, data, error))
            << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    TrainingData data;
    std::string error;
    EXPECT_FALSE(loadTrainingData({dir.file("missing.bin")}, workers, data, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
