// Placeholder until the tablebase subsystem lands: no tables, every probe fails.
#include "tablebase/tablebase.h"

int tbMaxPieces = 0;

bool initTablebases(const std::string&) { return true; }
TbPosition tbPositionFrom(const Position&, int, bool) { return TbPosition{}; }
int probeWdl(const TbPosition&, int& success) { success = 0; return 0; }
int probeDtz(const TbPosition&, int& success) { success = 0; return 0; }
Move tablebaseRootMove(Position&) { return 0; }
