// A small training set made in the test: positions of random legal games from the start
// position, each labelled with the classical static evaluation as its score and a result
// that follows the score's sign.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "board/random.h"
#include "eval/evaluate.h"
#include "train/data.h"
#include "train/records.h"
#include "train/workers.h"

// `count` records, 32 bytes each, from games of up to 80 random plies.
inline std::vector<uint8_t> randomGameRecords(size_t count, uint64_t seed) {
    std::vector<uint8_t> bytes;
    uint64_t state = seed;
    Position pos;
    AttackMaps maps;
    while (bytes.size() < count * DATA_RECORD_BYTES) {
        pos.setStart();
        for (int ply = 0; ply < 80 && bytes.size() < count * DATA_RECORD_BYTES; ++ply) {
            MoveList list;
            generateMoves(pos, list);
            // Legal moves, tried from a random start until one is legal.
            bool moved = false;
            const uint64_t first = list.count ? nextRandom(state) % list.count : 0;
            for (uint64_t i = 0; i < list.count && !moved; ++i)
                moved = pos.makeMove(list[(first + i) % list.count]);
            if (!moved) break;
            const int score = evaluate(maps, pos);
            const uint8_t result = score > 60 ? 2 : score < -60 ? 0 : 1;
            uint8_t record[DATA_RECORD_BYTES];
            if (encodeDataRecord(pos.board, pos.side, score, result, pos.fifty, record))
                bytes.insert(bytes.end(), record, record + DATA_RECORD_BYTES);
        }
    }
    return bytes;
}

// The records in memory, validated and split as a loaded file would be.
inline TrainingData fixtureData(size_t count, uint64_t seed = 7) {
    TrainingData data;
    data.bytes = randomGameRecords(count, seed);
    TrainWorkers workers(1);
    std::string error;
    splitTrainingData(workers, data, "fixture", error);
    return data;
}

inline std::vector<DataPosition> decodedPositions(const TrainingData& data,
                                                  const std::vector<uint32_t>& records) {
    std::vector<DataPosition> positions(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        decodeDataRecord(data.record(records[i]), positions[i]);
    return positions;
}
