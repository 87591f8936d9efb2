// Starts the library (its start-up messages appear) and ends.
#include <cstdio>

#include "pelrin/all.h"

int main() {
    std::printf("Pelrin %s started.\n", pelrin::pl_versionstr);
    return 0;
}
