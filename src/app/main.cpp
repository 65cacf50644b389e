// The pager's entry point.
#include "app/program.h"

int main(int argc, char **argv) {
    zvorn_main(argc, argv);
}
