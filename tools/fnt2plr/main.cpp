#include "tools/fnt2plr/fnt_convert.h"

int main(int argc, char** argv) { return fnt2plr::run(argc, argv); }
