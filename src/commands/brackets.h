// Bracket matching: finds the partner of a bracket in the top line (forward)
// or the bottom line (backward) of the screen, skipping nested pairs, and
// moves the screen so that the partner's line is shown.
#pragma once

// Which way match_bracket looks for the partner.
enum class BracketWay { forward, backward };

// Finds the n-th byte equal to bracket (the first for n below 2) in the file
// line shown on the top row when forward is 1, on the last text row when it
// is 0, then the partner of that bracket forward or backward through the
// file, and shows the partner's line on the last text row (forward) or the
// top row (backward). Bytes compare as values 0 to 255. When bracket and
// partner are the same byte, its next occurrence is the partner. Failures
// are messages and leave the screen as it was; an interrupt or a suspend
// stops the scan quietly.
void match_bracket(int bracket, int partner, BracketWay way, int n);
