// The row routines the converting and the scaled draws choose for every operation, source depth,
// destination depth and surface kind: printed as a matrix (so what each draw supports can be read
// from a test run) and checked against the combinations the draws are known to have and lack. A
// combination without a routine is reported once on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "pelrin/core/pl_glob.h"
#include "pelrin/core/unsupported.h"
#include "pelrin/image/transfer/transfer_rows.h"
#include "support/child.h"

namespace pelrin {
namespace {

using transfer::choose_row;
using transfer::draw_kind;

struct operation {
    const char* name;
    int32_t image_flags, draw_flags;
};
const operation operations[] = {
    {"copy/convert", 0, 0}, {"add", 0, dradd},     {"subtract", 0, drsub},
    {"xor", 0, drxor},      {"alpha", imalpha, 0}, {"sprite", imsprite, 0},
};
const int32_t image_depths[] = {1, 4, 8, 15, 16, 24, 32};
const int32_t surface_depths[] = {15, 16, 24, 32};

uint32_t pixel_bytes(int32_t bpp) { return bpp <= 8 ? 1 : bpp <= 16 ? 2 : bpp == 24 ? 3 : 4; }

// Whether `kind` has a row for the combination (the chooser only reads the records' depths and
// flags).
bool supported(draw_kind kind, const operation& op, int32_t from, int32_t to, bool banked) {
    timage image{};
    image.bpp = uint8_t(from);
    image.pixel = uint8_t(pixel_bytes(from));
    image.flags = op.image_flags;
    tmode mode{};
    mode.bpp = uint16_t(to);
    mode.pixel = pixel_bytes(to);
    bool palette = false;
    return bool(choose_row(kind, image, op.draw_flags, mode, banked, palette));
}

TEST(RowChoice, PrintsTheMatrixOfWhatEachDrawSupports) {
    std::map<std::tuple<int, std::string, int32_t, int32_t, bool>, bool> cell;
    // The reports of the combinations without a routine would drown the matrix: they go nowhere
    // while it is made.
    std::fflush(stderr);
    const int saved_stderr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    for (draw_kind kind : {draw_kind::plain, draw_kind::scaled}) {
        std::printf("%s draw: image depth (rows) onto surface depth, linear | banked ('+' a routine)\n",
                    kind == draw_kind::plain ? "converting" : "scaled");
        for (const operation& op : operations) {
            std::printf("  %-12s     15 16 24 32 | 15 16 24 32\n", op.name);
            for (int32_t from : image_depths) {
                std::printf("  %14d ", int(from));
                for (bool banked : {false, true}) {
                    for (int32_t to : surface_depths) {
                        const bool yes = supported(kind, op, from, to, banked);
                        cell[{int(kind), op.name, from, to, banked}] = yes;
                        std::printf("  %c", yes ? '+' : '.');
                    }
                    std::printf(banked ? "\n" : " |");
                }
            }
        }
    }
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    close(null);
    const int plain = int(draw_kind::plain), scaled = int(draw_kind::scaled);
    struct {
        int kind;
        const char* op;
        int32_t from, to;
        bool banked, want;
    } known[] = {
        {plain, "copy/convert", 8, 16, false, true},  {plain, "copy/convert", 32, 15, true, true},
        {plain, "copy/convert", 4, 24, false, false}, // no 4-to-24-bit converter
        // no sampling row below 8 bits for the scaled draw
        {plain, "copy/convert", 4, 16, false, true},  {scaled, "copy/convert", 4, 16, false, false},
        {plain, "add", 16, 16, true, true},           {plain, "add", 16, 32, false, false},
        {plain, "alpha", 32, 24, false, true},        {plain, "alpha", 32, 24, true, false},
        {scaled, "alpha", 32, 24, true, true}, // the scaled draw's banked alpha row
        {plain, "alpha", 24, 32, false, false},       {scaled, "xor", 32, 32, false, true},
        {scaled, "xor", 16, 32, false, false},
        {scaled, "sprite", 16, 16, true, true},       {scaled, "sprite", 16, 32, false, false},
    };
    for (const auto& k : known)
        EXPECT_EQ(k.want, (cell[{k.kind, k.op, k.from, k.to, k.banked}]))
            << (k.kind == plain ? "converting" : "scaled") << " " << k.op << " " << k.from << " -> " << k.to
            << (k.banked ? " banked" : " linear");
}

TEST(RowChoice, AMissingRoutineIsReportedOncePerCombination) {
    if (!unsupported_reports_on()) GTEST_SKIP() << "reports are off (PELRIN_DEBUG unset, unchecked build)";
    auto c = test::run_in_child([] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        const operation alpha{"alpha", imalpha, 0};
        // 2-bit images: a depth the matrix above does not ask about, so that a run of every test
        // in one process has said nothing of them yet.
        for (int i = 0; i < 3; ++i) supported(draw_kind::plain, alpha, 2, 32, true);
        supported(draw_kind::scaled, alpha, 2, 32, true);
        supported(draw_kind::plain, alpha, 32, 32, true); // has a routine: nothing said
    });
    EXPECT_EQ(
        c.out,
        "pelrin: draw (alpha): no routine for a 2-bit image on a 32-bit banked surface; nothing drawn\n"
        "pelrin: scaled draw (sampling): no routine for a 2-bit image on a 32-bit banked surface; nothing "
        "drawn\n");
}

} // namespace
} // namespace pelrin
