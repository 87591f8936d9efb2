// Processor identification at start-up and stopwatch timers that count time-stamp ticks or
// interval-timer input clocks and report microseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pelrin {

constexpr uint32_t cHAVE_FPU = 1;
constexpr uint32_t cHAVE_CPUID = 2;
constexpr uint32_t cHAVE_RDTSC = 4;
constexpr uint32_t cHAVE_MMX = 8;
constexpr uint32_t cHAVE_EMMX = 16;
constexpr uint32_t cHAVE_3DNOW = 32;
constexpr uint32_t cHAVE_KNI = 64;
constexpr uint32_t cHAVE_ISSE = cHAVE_KNI;
constexpr uint32_t cHAVE_SERNUM = 128;

constexpr uint8_t cFAMILY_I386 = 3;
constexpr uint8_t cFAMILY_I486 = 4;
constexpr uint8_t cFAMILY_PENTIUM = 5;
constexpr uint8_t cFAMILY_PENTIUM2 = 6;
constexpr uint8_t cFAMILY_UNKNOWN = 7;

constexpr uint8_t cMFC_AMD = 0;
constexpr uint8_t cMFC_CENTAUR = 1;
constexpr uint8_t cMFC_CYRIX = 2;
constexpr uint8_t cMFC_INTEL = 3;
constexpr uint8_t cMFC_NEXGEN = 4;
constexpr uint8_t cMFC_UMC = 5;
constexpr uint8_t cMFC_OTHER = 6;

constexpr uint32_t PIT_RATE = 1193181; // input clocks per second

#pragma pack(push, 1)
struct cpu_rec {
    uint8_t cpu_id_len = 0; // vendor identification: length byte and up to 12 characters
    char cpu_id_chars[12] = {};
    uint8_t family = 0;
    uint8_t model = 0;
    uint8_t stepping = 0;
    uint8_t manufacturer = 0;
    uint32_t capabilities = 0;
    uint32_t clock_rate = 0; // measured, MHz
    uint32_t rating = 0;     // nearest nominal clock, MHz
    uint32_t sernum[3] = {};

    std::string cpu_id() const;
    void set_cpu_id(const std::string& s); // cut at 12 characters
};
#pragma pack(pop)
static_assert(sizeof(cpu_rec) == 41);
static_assert(offsetof(cpu_rec, family) == 13);
static_assert(offsetof(cpu_rec, capabilities) == 17);
static_assert(offsetof(cpu_rec, sernum) == 29);

// Nominal clocks in MHz, descending.
extern const uint32_t known_ratings[36];
// Clock cycles per probe-loop iteration by family 3..7 (processors without a time-stamp counter).
extern const uint16_t loop_cycles[5];

extern constinit cpu_rec this_cpu;
// Time-stamp ticks per second, measured at start-up against the machine clock: the timers convert
// with it, so that a microsecond is a microsecond even where the clock rate is not whole MHz.
// 0 when unknown.
extern constinit uint64_t tsc_hz;
// The time-stamp counter's rate on the virtual clock (pelrin/platform/clock.h).
constexpr uint64_t virtual_tsc_hz = 500000000;

// Identifies the processor this program runs on. On the virtual clock it takes exactly
// virtual_identification_ns, more than any of its measurements needs there.
void get_cpu_information(cpu_rec& r);
constexpr int64_t virtual_identification_ns = 250000000;
// All of flags set in this_cpu.capabilities.
bool cpu_supported(uint32_t flags);
void get_rdtsc_value(int64_t& v);
// Interval-timer input clocks since midnight of the day the count began; it goes on across
// midnight.
void get_pit_value(int64_t& v);

// --- the pieces of the identification, open to tests ---------------------------------------------

// Nearest integer of num / den (den > 0), halves to even.
int64_t near_div(int64_t num, int64_t den);
// The entry of known_ratings nearest to mhz; equal distances keep the larger.
uint32_t nearest_rating(uint32_t mhz);

struct cpuid_regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Where the identification gets its facts; the real processor by default.
struct cpu_probes {
    std::function<bool()> has_fpu;
    std::function<bool()> has_cpuid;
    std::function<bool()> is_386; // alignment-check flag cannot be toggled
    std::function<cpuid_regs(uint32_t leaf)> cpuid;
    std::function<uint32_t()> tsc_clock;                // one time-stamp clock measurement, MHz
    std::function<uint32_t(uint8_t family)> loop_clock; // one loop clock measurement, MHz
};
cpu_probes real_cpu_probes();
void get_cpu_information(cpu_rec& r, const cpu_probes& probes);

using counter_source = std::function<int64_t()>;

struct tsc_measurement {
    uint32_t mhz = 0;
    int trials = 0;
};
// Clock in MHz from time-stamp ticks counted against interval-timer clocks.
tsc_measurement measure_tsc_clock(const counter_source& pit, const counter_source& tsc);
// Clock in MHz from the best of ten timed runs of 20000 probe-loop iterations (`probe` runs
// them); 0 for a family without a loop timing.
uint32_t measure_loop_clock(uint8_t family, const counter_source& pit, const std::function<void()>& probe);
// 20000 iterations of the probe loop: a bit scan and a counter decrement each.
void probe_loop();

// --- timers -----------------------------------------------------------------------------------

class tTimer {
  public:
    bool timing = false;
    int64_t tmStart = 0;
    int64_t tmElapsed = 0;

    virtual void Reset();
    virtual void Start();
    virtual void Stop();
    virtual int64_t Count() = 0;
    virtual int64_t Lap() = 0;
    virtual double Resolution() = 0;
    virtual bool IsTiming();
    virtual void Delay(uint32_t ms);
    virtual void WaitFor(uint32_t ms);
    virtual int64_t ReadTime() = 0;
    virtual ~tTimer() = default;
};

class tZTimer : public tTimer {
  public:
    bool use_rdtsc = false;
    uint32_t rate = 0; // counts per microsecond with use_rdtsc, per second otherwise

    bool Init();
    // The exact count rate (per second) for the fields as they are now: the conversions use it
    // instead of `rate` for as long as use_rdtsc and rate stay as they are (Init sets the one
    // measured at start-up). Once a program sets the fields itself, they are what counts.
    void use_exact_rate(uint64_t counts_per_second);
    void Done();
    int64_t Count() override;
    int64_t Lap() override;
    double Resolution() override;
    int64_t ReadTime() override;
    int64_t TicksTo_usec(int64_t t);

  private:
    uint64_t exact_hz_ = 0; // 0: none
    bool exact_for_rdtsc_ = false;
    uint32_t exact_for_rate_ = 0;
};

void start_timebase();

} // namespace pelrin
