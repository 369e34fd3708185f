// Every position of the reference prober's answers: WDL, DTZ and the root move's result class.
#include <fstream>
#include <map>
#include <sstream>

#include "board/notation.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/tb_support.h"

namespace {

struct OracleRow {
    std::string fen, material;
    int wdl = 0, dtzSigned = 0;
    std::string bestMove;
    std::vector<std::string> win, draw, loss;
};

std::vector<std::string> splitMoves(const std::string& field) {
    std::vector<std::string> moves;
    if (field == "-") return moves;
    std::istringstream in(field);
    for (std::string m; in >> m;)
        moves.push_back(m);
    return moves;
}

std::vector<OracleRow> readOracle(const std::string& path) {
    std::ifstream in(path);
    std::vector<OracleRow> rows;
    std::map<std::string, size_t> column;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string f; std::getline(split, f, '\t');)
            fields.push_back(f);
        if (column.empty()) {
            for (size_t i = 0; i < fields.size(); i++)
                column[fields[i]] = i;
            continue;
        }
        OracleRow r;
        r.fen = fields.at(column.at("fen"));
        r.material = fields.at(column.at("material"));
        r.wdl = std::stoi(fields.at(column.at("wdl")));
        r.dtzSigned = std::stoi(fields.at(column.at("dtz_signed")));
        r.bestMove = fields.at(column.at("best_move"));
        r.win = splitMoves(fields.at(column.at("win_moves")));
        r.draw = splitMoves(fields.at(column.at("draw_moves")));
        r.loss = splitMoves(fields.at(column.at("loss_moves")));
        rows.push_back(r);
    }
    return rows;
}

bool contains(const std::vector<std::string>& list, const std::string& m) {
    return std::find(list.begin(), list.end(), m) != list.end();
}

// DTZ of the position after a move, from the mover's view, or 0 for a zeroing move.
int dtzAfter(const std::string& fen, const std::string& move) {
    static Position pos;
    pos.setFen(fen);
    Move m = parseMove(move, pos);
    if (!m || !pos.makeMove(m)) return 0;
    if (pos.fifty == 0) return 0;
    int success = 0;
    int dtz = probeDtz(tbPositionFrom(pos, 0, true), success);
    return success ? -dtz : 0;
}

}  // namespace

TEST(TablebaseOracle, EveryPositionAgreesWithTheReferenceProber) {
    REQUIRE_SHARED_FILE(oraclePath, "syzygy/oracle-dev.tsv");
    REQUIRE_TABLES(dir);
    initQuietly(dir);
    std::vector<OracleRow> rows = readOracle(oraclePath);
    ASSERT_GT(rows.size(), 1000u);

    int failures = 0, epRows = 0;
    for (const OracleRow& r : rows) {
        SCOPED_TRACE(r.fen + " (" + r.material + ")");
        static Position pos;
        ASSERT_TRUE(pos.setFen(r.fen));
        epRows += pos.ep != NoSquare;
        TbPosition record = tbPositionFrom(pos, 0, true);
        int success = 0;
        int wdl = probeWdl(record, success);
        EXPECT_NE(success, 0);
        EXPECT_EQ(wdl, r.wdl);
        int dtz = probeDtz(record, success);
        EXPECT_NE(success, 0);
        EXPECT_EQ(dtz, r.dtzSigned);

        // The root move keeps the result: any winning move in a win, a drawing move in a draw,
        // and in a loss a losing move that resists as long as the reference's choice.
        Move m = tablebaseRootMove(pos);
        ASSERT_NE(m, 0u);
        std::string uci = moveToUci(m);
        const std::vector<std::string>& wanted = r.wdl > 0 ? r.win : r.wdl == 0 ? r.draw : r.loss;
        EXPECT_TRUE(contains(wanted, uci)) << "root move " << uci;
        if (r.wdl < 0) {
            int ours = dtzAfter(r.fen, uci), theirs = dtzAfter(r.fen, r.bestMove);
            // Negative from the mover's view: the longer resistance is the smaller number.
            if (ours != 0 && theirs != 0) {
                EXPECT_LE(ours, theirs) << uci << " vs " << r.bestMove;
            }
        }
        if (::testing::Test::HasFailure() && ++failures > 20) FAIL() << "too many failures";
    }
    EXPECT_GT(epRows, 0);
}
