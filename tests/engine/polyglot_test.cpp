// The engine behind polyglot, the adapter through which every xboard user runs a UCI engine:
// a short game over the xboard protocol with pondering on. polyglot puts "ponder" after the
// clocks ("go wtime ... btime ... ponder"); every such search must wait for the adapter's
// ponderhit or stop before it answers.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

std::string findPolyglot() {
    for (const char* path : {"/usr/games/polyglot", "/usr/bin/polyglot", "/usr/local/bin/polyglot"})
        if (std::filesystem::exists(path)) return path;
    return "";
}

Lines readFile(const std::string& path) {
    Lines lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What the adapter said to the engine and heard back, from polyglot's log: the text after
// "Adapter->Engine: " or "Engine->Adapter: ", with the direction.
struct Traffic {
    bool toEngine;
    std::string text;
};

std::vector<Traffic> engineTraffic(const Lines& log) {
    std::vector<Traffic> traffic;
    for (const std::string& line : log) {
        for (const char* marker : {"Adapter->Engine: ", "Engine->Adapter: "}) {
            const size_t at = line.find(marker);
            if (at == std::string::npos) continue;
            traffic.push_back({marker[0] == 'A', line.substr(at + std::string(marker).size())});
        }
    }
    return traffic;
}

bool isPonderGo(const std::string& text) {
    if (!startsWith(text, "go ")) return false;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        if (word == "ponder") return true;
    return false;
}

// The ponder searches polyglot has started so far, and the move it ponders on in the last
// one: the last move of the position it sent just before.
struct Pondering {
    int searches = 0;
    std::string move;
};

Pondering ponderingOf(const Lines& log) {
    Pondering p;
    const std::vector<Traffic> traffic = engineTraffic(log);
    for (size_t i = 1; i < traffic.size(); ++i) {
        if (!traffic[i].toEngine || !isPonderGo(traffic[i].text)) continue;
        ++p.searches;
        const std::string& position = traffic[i - 1].text;
        p.move = startsWith(position, "position ") ? position.substr(position.rfind(' ') + 1) : "";
    }
    return p;
}

// A legal move for the side to move other than `avoid`, in coordinate notation.
std::string otherMove(Position& pos, const std::string& avoid) {
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; ++i) {
        if (!pos.makeMove(list[i])) continue;
        pos.unmakeMove();
        const std::string text = moveToUci(list[i]);
        if (text != avoid) return text;
    }
    return "";
}

}  // namespace

TEST(Polyglot, PonderSearchesWaitForPonderhitOrStop) {
#ifdef _WIN32
    GTEST_SKIP() << "polyglot is a Linux program: it cannot start the Windows engine under wine";
#endif
    const std::string polyglot = findPolyglot();
    if (polyglot.empty()) GTEST_SKIP() << "polyglot is not installed (Debian package polyglot)";

    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    {
        std::ofstream ini(dir.file("polyglot.ini"));
        ini << "[PolyGlot]\nEngineCommand = " << enginePath() << "\nEngineDir = " << dir.path
            << "\nLog = true\nLogFile = " << dir.file("polyglot.log")
            << "\nBook = false\n[Engine]\nHash = 16\n";
    }
    // polyglot reads polyglot.ini from its working directory.
    EngineProcess gui(polyglot, dir.path);
    gui.send("xboard");
    gui.send("protover 2");
    Lines features = gui.readUntil("feature done=1", 10000);
    ASSERT_FALSE(features.empty());
    ASSERT_EQ(features.back(), "feature done=1");
    gui.send("new");
    gui.send("hard");  // pondering on
    gui.send("level 0 1 0");

    // The engine plays Black. White answers with the move the engine ponders on every other
    // turn (a ponderhit) and with another move otherwise (a stop and a new search).
    Position pos;
    pos.setStart();
    std::string white = "e2e4";
    int answered = 0;
    for (int turn = 0; turn < 6; ++turn) {
        const Move m = parseMove(white, pos);
        ASSERT_NE(m, NoMove) << white;
        ASSERT_TRUE(pos.makeMove(m));
        gui.send("time 500");  // centiseconds: 5 s for the engine, short searches
        gui.send("otim 500");
        gui.send("usermove " + white);
        Lines lines = gui.readUntil("move ", 15000);
        ASSERT_FALSE(lines.empty()) << "no answer to " << white;
        ASSERT_TRUE(startsWith(lines.back(), "move ")) << lines.back();
        const std::string reply = lines.back().substr(5);
        const Move r = parseMove(reply, pos);
        ASSERT_NE(r, NoMove) << reply;
        ASSERT_TRUE(pos.makeMove(r));
        ++answered;

        // Let the ponder search get under way (polyglot logs the go it sends), then pick the
        // next move.
        Pondering pondering;
        for (int wait = 0; wait < 50 && pondering.searches <= turn; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pondering = ponderingOf(readFile(dir.file("polyglot.log")));
        }
        const bool current = pondering.searches > turn && parseMove(pondering.move, pos) != NoMove;
        const std::string pondered = current ? pondering.move : "";
        white = turn % 2 == 0 && current ? pondered : otherMove(pos, pondered);
        if (white.empty()) break;  // the game is over
    }
    gui.send("quit");
    EXPECT_EQ(gui.waitExit(10000), 0);

    // Walk the engine's side of the game: between a ponder go and the adapter's ponderhit or
    // stop, the engine must not answer.
    int ponderSearches = 0, ponderHits = 0, stops = 0;
    bool pondering = false;
    for (const Traffic& t : engineTraffic(readFile(dir.file("polyglot.log")))) {
        if (t.toEngine && isPonderGo(t.text)) {
            ++ponderSearches;
            pondering = true;
        } else if (t.toEngine && (t.text == "ponderhit" || t.text == "stop")) {
            if (pondering) ++(t.text == "ponderhit" ? ponderHits : stops);
            pondering = false;
        } else if (!t.toEngine && startsWith(t.text, "bestmove")) {
            EXPECT_FALSE(pondering) << "a ponder search answered on its own: " << t.text;
        }
    }
    EXPECT_EQ(answered, 6);
    EXPECT_GE(ponderSearches, 5);
    EXPECT_GE(ponderHits, 2);
    EXPECT_GE(stops, 2);
}
