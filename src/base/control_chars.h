// The names of the control characters and the Ctrl combination, defined once
// for the pager and for vornkey. Constants only: this header includes nothing
// and holds no code that either program would have to link.
#pragma once

// Control characters, by their usual names.
constexpr unsigned char NUL = 0x00;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char BS = 0x08;
constexpr unsigned char TAB = 0x09;
constexpr unsigned char LF = 0x0a;
constexpr unsigned char CR = 0x0d;
constexpr unsigned char ESC = 0x1b;
constexpr unsigned char DEL = 0x7f;

// The control character typed as Ctrl with letter ('A' gives 0x01).
constexpr unsigned char ctrl(char letter) {
    return static_cast<unsigned char>(letter & 0x1f);
}
