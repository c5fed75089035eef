// habitgame-manpage FILE: writes the manual page habitgame(6) to FILE (the build installs it).
#include "engine/base/Version.hpp"
#include "main/ManPage.hpp"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: habitgame-manpage FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << commandLineManPage(engine::programVersion());
    out.close();
    if (!out) {
        std::fprintf(stderr, "habitgame-manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
