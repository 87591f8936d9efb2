#include "tools/chr2plr/chr_convert.h"

int main(int argc, char** argv) { return chr2plr::run(argc, argv); }
