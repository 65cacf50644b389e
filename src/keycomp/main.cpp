// Entry point of vornkey; everything it does lives in vornkey_run.cpp so that
// the tests link the same code.
#include "keycomp/vornkey_run.h"

int main(int argc, char **argv) {
    return vornkey_main(argc, argv);
}
