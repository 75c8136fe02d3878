// A tool of the build: writes relaxbench-mpi(1) to the file it is given.
#include <cstdio>
#include <fstream>
#include <string>

#include "mpi/setup/manual_page.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PAGE.1\n", argv[0]);
        return 2;
    }
    std::ofstream page(argv[1], std::ios::binary | std::ios::trunc);
    page << manualPage();
    page.close();
    if (!page) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
