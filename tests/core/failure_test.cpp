/*
 * Checks how error codes turn into text and reports, the error output device, the failure of the
 * start-up allocation, and the small swap, bit and number helpers. A code carries its message in
 * the low byte and its importance in the top nibble. Calls that end the program run in a child
 * process, whose output and exit code are compared. This also keeps a replaced failure procedure
 * or a lowered memory budget out of the test process.
 */
#include "pelrin/core/failure.h"

#include <gtest/gtest.h>

#include <string>

#include "pelrin/core/pl_glob.h"
#include "support/child.h"
#include "support/web_skip.h"

namespace pelrin {
namespace {

using test::run_in_child;

TEST(ErrorStrings, MessagesByLowByteAndGenericBeyondTheTable) {
    struct row {
        uint16_t code;
        const char* text;
    };
    const row rows[] = {
        {errnoerror, "No error occured"},
        {errnomem, "Out of memory"},
        {errrangeerror, "Command exceeds maximum range"},
        {errsmallbuffer, "Internal data buffer too small for process"},
        {0x1016, "Generic error"},
        {0x00FF, "Generic error"},
        {0xF005, "Out of memory"}, // the importance nibble does not change the message
    };
    for (const row& r : rows) EXPECT_EQ(geterrorstring(r.code), r.text) << std::hex << r.code;
}

TEST(StandardFailure, ZeroWritesNothingAndReturns) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    auto r = run_in_child([] {
        check4fail_std(0);
        std::fputs("still here", stdout);
    });
    EXPECT_EQ(r.out, "still here");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(StandardFailure, ReportsImportanceAndMessageFramedAndEndsWithOne) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    struct row {
        uint16_t code;
        const char* importance;
        const char* message;
    };
    const row rows[] = {
        {errfilenotfound, "No reason to stop program", "File not found"},
        {errnotopen, "Middle", "Object not opened"},
        {errnomem, "Fatal", "Out of memory"},
        {0x3001, "Fatal", "File not found"},
    };
    for (const row& r : rows) {
        auto c = run_in_child([&] {
            check4fail_std(r.code);
            // Missing from the expected text, so the exact comparison proves that the call does
            // not return.
            std::fputs("returned", stdout);
        });
        // The line ends are compared byte for byte: \n\r around the importance, but \r\n after the
        // message.
        std::string want = "PLN -- application error\nImportance: \n\r" + std::string(r.importance) + "\n\r" +
                           r.message + "\r\nQuitting...\n";
        EXPECT_EQ(c.out, want) << std::hex << r.code;
        EXPECT_EQ(c.exit_code, 1);
    }
}

TEST(StandardFailure, IsTheFailureProcedureAfterStartUp) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    EXPECT_EQ(check4fail, &check4fail_std);
    auto c = run_in_child([] {
        // This procedure returns, and the child then ends with code 0: stopping the program is up
        // to the installed procedure, not to its caller.
        setfailproc([](uint16_t code) { std::printf("mine %x", unsigned(code)); });
        check4fail(errlocked);
    });
    EXPECT_EQ(c.out, "mine 100d");
    EXPECT_EQ(c.exit_code, 0);
}

TEST(ErrorDevice, OpensOnlyForOutputAndFlushesWhenTheBufferIsFull) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    plerror_device dev;
    EXPECT_FALSE(dev.open_for('r'));
    EXPECT_EQ(dev.last_io_error, 5);
    EXPECT_TRUE(dev.open_for('w'));
    // The header comes out first, then the 128th character fills the buffer and the flush ends the
    // program, so the last two of the 130 never appear.
    auto c = run_in_child([] { plerror.write(std::string(130, 'x')); });
    EXPECT_EQ(c.out, "PLN -- application error\n" + std::string(128, 'x') + "Quitting...\n");
    EXPECT_EQ(c.exit_code, 1);
}

TEST(StartUp, ScratchBufferFailureEndsWithItsMessage) {
    PELRIN_NOT_IN_WEBASSEMBLY("a child process");
    EXPECT_NE(gfxbufsel, 0);
    EXPECT_EQ(selsize(gfxbufsel), gfxbufsize);
    EXPECT_EQ(gfxbufptr.Selector, gfxbufsel);
    EXPECT_EQ(gfxbufptr.Offset32, 0u);
    auto c = run_in_child([] {
        // Without any budget the allocation fails when the start-up routine is run again.
        set_memory_budget(0);
        start_pl_glob();
    });
    EXPECT_EQ(c.out, "\nError while allocating graphic data buffer\nQuitting...\n");
    EXPECT_EQ(c.exit_code, 1);
}

TEST(Utilities, SwapsEndianBitsAndNumbers) {
    int32_t a = 1, b = -2;
    swaplong(a, b);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 1);
    int16_t c = 3, d = 4;
    swapint(c, d);
    EXPECT_EQ(c, 4);
    uint32_t v = 0x11223344;
    swapendian32(v);
    EXPECT_EQ(v, 0x44332211u);
    EXPECT_EQ(inttostr(-2147483647 - 1), "-2147483648");
    EXPECT_TRUE(getbit(0x80, 7));
    EXPECT_FALSE(getbit(0x7F, 7));
    struct row {
        const char* s;
        int32_t v;
    };
    // Text that is not wholly a number in range gives 0, so the result alone cannot tell an error
    // from a real zero. 2147483648 is one past the largest value; the smallest is written as a
    // difference because 2147483648 does not fit an int.
    const row rows[] = {{"12", 12},        {"-7", -7},
                        {"", 0},           {"12a", 0},
                        {"+", 0},          {"2147483647", 2147483647},
                        {"2147483648", 0}, {"-2147483648", -2147483647 - 1}};
    for (const row& r : rows) EXPECT_EQ(strtoint(r.s), r.v) << r.s;
}

} // namespace
} // namespace pelrin
