// Subcommands of drelva-util. Each returns the process exit status.
#pragma once

// perft and divide also take --chess960 anywhere among their arguments.
int perftCommand(int argc, char** argv);     // perft DEPTH [FEN] | perft --epd FILE [--max-nodes N]
int divideCommand(int argc, char** argv);    // divide DEPTH [FEN]
int evalCommand(int argc, char** argv);      // eval FEN
int benchCommand(int argc, char** argv);     // bench [DEPTH [THREADS]]
int probeCommand(int argc, char** argv);     // probe --path DIRS [FEN]
int tuneToolCommand(int argc, char** argv);  // tune POSITIONS [options]: the fast tuner
int datagenCommand(int argc, char** argv);   // datagen --openings F --output F: self-play data
int positionsCommand(int argc, char** argv);  // positions [options] GAMES.pgn ...: quiet positions
int wdlCommand(int argc, char** argv);        // wdl POSITIONS: fits the UCI_ShowWDL model
int uciToolCommand(int argc, char** argv);    // uci --seed S: the engine, seeded levels
int trainCommand(int argc, char** argv);      // train DATA... --output NET: the network trainer
