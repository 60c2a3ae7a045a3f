// cu-sim: the simulated control unit on a TAP adapter, the stand-in radar for running the program without
// hardware. Point the program at the adapter (default gprsim0) and it finds a unit there.
#include <getopt.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "control_unit.h"
#include "tap_device.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

const char* kUsage =
    "usage: cu-sim [options]\n"
    "  -i, --interface NAME     TAP adapter to create (default gprsim0)\n"
    "      --model zarvo|t4r    eight-slot unit or the one-slot T4R (default zarvo)\n"
    "      --unit-id HEX        identifier the unit reports (default by model)\n"
    "      --slot L=KIND[+sensor]  module of slot L (A..H): none, opto, coax, hf; +sensor fits a 50/60 Hz sensor\n"
    "      --cal L=C0,C1,C2,C3  calibration of slot L per ramp, microseconds per frequency step\n"
    "      --wheel-speed M/S    speed of the simulated antenna (default 1)\n"
    "      --wheel-ticks N      wheel ticks per metre (default 1000)\n"
    "      --wheel-dir 1|-1     counting direction of the wheel (default 1)\n"
    "      --battery N          battery value reported (default 440)\n"
    "      --seed N             seed of the trace noise (default 1)\n"
    "      --first-trace N      time mode: the number of the first trace after a start (default 0); later\n"
    "                           ones follow by the trace interval\n"
    "      --fault KIND[=V][@MS]  arm a fault, at once or MS after start (repeatable); KIND is one of\n"
    "                           no-answer late-answer stale-answer ffff-answer lose-first lose-middle\n"
    "                           lose-last pk-jump error-report short-frame garbage-frame overlong-frame\n"
    "                           lying-length trace-gap trace-jump disappear\n"
    "  -v, --verbose            print one line per command received\n"
    "  -h, --help               this text\n"
    "Needs root or CAP_NET_ADMIN. Ends on SIGINT or SIGTERM and removes its adapter.\n";

// Accepts a value only if the whole string is a finite number. end != s rejects an empty string,
// *end == '\0' rejects trailing text, errno catches overflow, and isfinite rejects "inf" and
// "nan". For example, "2" gives 2.0 and true, while "2m" gives false.
bool ParseDouble(const char* s, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s, &end);
    return end != s && *end == '\0' && errno == 0 && std::isfinite(out);
}

// Uses the same whole-string rule for integers. The unit id is read in base 16, so "1A2B" gives
// 6699 there.
bool ParseLong(const char* s, long long& out, int base = 10) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s, &end, base);
    return end != s && *end == '\0' && errno == 0;
}

// Maps the "L=" prefix of --slot and --cal to 0..7. Clearing bit 0x20 makes the letter
// case-insensitive, so "c=" and "C=" both give 2. The result is -1 when the string is shorter than
// two characters, its second character is not '=', or the letter is outside A..H.
int SlotIndex(const std::string& arg) {
    if (arg.size() < 2 || arg[1] != '=') return -1;
    const char c = static_cast<char>(arg[0] & ~0x20);
    return c >= 'A' && c <= 'H' ? c - 'A' : -1;
}

// Parses "L=KIND[+sensor]". The suffix is stripped only when something comes before it, so
// "A=+sensor" fails. For example, "b=coax+sensor" gives slot 1 Coaxial with a sensor. The slot is
// written only once the kind is known, so a bad value leaves it unchanged.
bool ParseSlot(const std::string& arg, cusim::Config& cfg) {
    const int slot = SlotIndex(arg);
    if (slot < 0) return false;
    std::string kind = arg.substr(2);
    bool sensor = false;
    const std::string suffix = "+sensor";
    if (kind.size() > suffix.size() && kind.compare(kind.size() - suffix.size(), suffix.size(), suffix) == 0) {
        sensor = true;
        kind.resize(kind.size() - suffix.size());
    }
    cusim::ModuleKind m;
    if (kind == "none") m = cusim::ModuleKind::None;
    else if (kind == "opto") m = cusim::ModuleKind::Opto;
    else if (kind == "coax") m = cusim::ModuleKind::Coaxial;
    else if (kind == "hf") m = cusim::ModuleKind::HighFrequency;
    else return false;
    cfg.slots[slot].module = m;
    cfg.slots[slot].sensorPresent = sensor;
    return true;
}

bool ParseCal(const std::string& arg, cusim::Config& cfg) {
    const int slot = SlotIndex(arg);
    if (slot < 0) return false;
    std::string rest = arg.substr(2);
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rest.find(',');
        // The first three items must end at a comma and the fourth must not. "A=1,2,3" fails at
        // i=2 because no comma is found, and "A=1,2,3,4,5" fails at i=3 because one is.
        if ((comma == std::string::npos) != (i == 3)) return false;
        const std::string item = rest.substr(0, comma);
        if (!ParseDouble(item.c_str(), v[i])) return false;
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    // All four values are stored together, and only after every item has parsed.
    cfg.slots[slot].calibration = v;
    return true;
}

// One --fault request, together with how many milliseconds after start it is to be armed.
struct ScheduledFault {
    cusim::FaultRequest request;
    uint32_t afterMs;
};

// The '@' part is split off before the '=' part. So "late-answer=500@3000" gives LateAnswer with
// value 500, armed after 3000 ms, while "late-answer@3000=500" fails. The delay is kept within
// 0..0x7FFFFFFF so it fits the uint32_t. The value is not range-checked here.
bool ParseFault(const std::string& arg, std::vector<ScheduledFault>& out) {
    static const struct { const char* name; cusim::Fault kind; } kinds[] = {
        {"no-answer", cusim::Fault::NoAnswer},           {"late-answer", cusim::Fault::LateAnswer},
        {"stale-answer", cusim::Fault::StaleAnswer},     {"ffff-answer", cusim::Fault::FfffAnswer},
        {"lose-first", cusim::Fault::LoseFirstFrame},    {"lose-middle", cusim::Fault::LoseMiddleFrame},
        {"lose-last", cusim::Fault::LoseLastFrame},      {"pk-jump", cusim::Fault::PacketNumberJump},
        {"error-report", cusim::Fault::ErrorReport},     {"short-frame", cusim::Fault::ShortFrame},
        {"garbage-frame", cusim::Fault::GarbageFrame},   {"overlong-frame", cusim::Fault::OverlongFrame},
        {"lying-length", cusim::Fault::LyingRecordLength}, {"trace-gap", cusim::Fault::TraceGap},
        {"trace-jump", cusim::Fault::TraceHugeJump},     {"disappear", cusim::Fault::Disappear},
    };
    std::string name = arg;
    long long at = 0, value = 0;
    const size_t atPos = name.find('@');
    if (atPos != std::string::npos) {
        if (!ParseLong(name.c_str() + atPos + 1, at) || at < 0 || at > 0x7FFFFFFF) return false;
        name.resize(atPos);
    }
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
        if (!ParseLong(name.c_str() + eq + 1, value)) return false;
        name.resize(eq);
    }
    // Looks the name up in the table. An unknown kind returns false and pushes nothing.
    for (const auto& k : kinds) {
        if (name == k.name) {
            cusim::FaultRequest r{k.kind};
            r.value = value;
            out.push_back({r, static_cast<uint32_t>(at)});
            return true;
        }
    }
    return false;
}

// What the command line asks for.
struct Options {
    cusim::Config cfg;
    std::string ifname = "gprsim0";
    bool verbose = false;
    // Handed to the unit in command-line order, once the unit exists.
    std::vector<ScheduledFault> faults;
    std::vector<std::string> slotArgs, calArgs;  // applied once every option is read
};

// One row per option: long name, short letter (0: none), whether it takes a value, how the value is applied
// (false: a bad value), and what a bad value is called in the message. Help has no apply.
struct OptionRow {
    const char* name;
    char letter;
    bool takesValue;
    // Receives optarg, which is null for the rows that take no value.
    bool (*apply)(const char* value, Options& o);
    const char* what;
};

// Both bounds are inclusive. A parse failure and an out-of-range value both give false.
bool InRange(const char* s, long long lo, long long hi, long long& n, int base = 10) {
    return ParseLong(s, n, base) && n >= lo && n <= hi;
}

// This one table builds getopt's option lists and dispatches each option. A row without a letter
// gets its getopt code from its index, so reordering rows changes those codes.
const OptionRow kOptions[] = {
    {"interface", 'i', true, [](const char* v, Options& o) { o.ifname = v; return true; }, "interface"},
    {"model", 0, true,
     [](const char* v, Options& o) {
         if (std::strcmp(v, "zarvo") == 0) o.cfg.model = cusim::Model::Zarvo;
         else if (std::strcmp(v, "t4r") == 0) o.cfg.model = cusim::Model::T4R;
         else return false;
         return true;
     },
     "model"},
    {"unit-id", 0, true,
     [](const char* v, Options& o) {
         long long n = 0;
         // The unit id is hex in 1..0xFFFFFFFF, so "1F4" gives 500.
         if (!InRange(v, 1, 0xFFFFFFFFll, n, 16)) return false;
         o.cfg.unitId = static_cast<uint32_t>(n);
         return true;
     },
     "unit id"},
    {"slot", 0, true, [](const char* v, Options& o) { o.slotArgs.emplace_back(v); return true; }, "slot"},
    {"cal", 0, true, [](const char* v, Options& o) { o.calArgs.emplace_back(v); return true; }, "calibration"},
    {"wheel-speed", 0, true,
     [](const char* v, Options& o) {
         double d = 0;
         // Allows 0..100 inclusive. A speed of 0 keeps the antenna still.
         if (!ParseDouble(v, d) || d < 0 || d > 100) return false;
         o.cfg.wheelSpeed = d;
         return true;
     },
     "wheel speed"},
    {"wheel-ticks", 0, true,
     [](const char* v, Options& o) {
         double d = 0;
         // Must be above zero; TravelMetres and AntennaTicksThisMs divide or multiply by it.
         if (!ParseDouble(v, d) || d <= 0 || d > 1e6) return false;
         o.cfg.wheelTicksPerMetre = d;
         return true;
     },
     "wheel ticks"},
    {"wheel-dir", 0, true,
     [](const char* v, Options& o) {
         long long n = 0;
         // Only exactly 1 or -1 is accepted. MoveCounters multiplies every tick by this value.
         if (!ParseLong(v, n) || (n != 1 && n != -1)) return false;
         o.cfg.wheelDirection = static_cast<int>(n);
         return true;
     },
     "wheel direction"},
    {"battery", 0, true,
     [](const char* v, Options& o) {
         long long n = 0;
         // Limited to the range of the uint16_t the unit reports.
         if (!InRange(v, 0, 65535, n)) return false;
         o.cfg.battery = static_cast<uint16_t>(n);
         return true;
     },
     "battery"},
    {"seed", 0, true,
     [](const char* v, Options& o) {
         long long n = 0;
         if (!InRange(v, 0, 0xFFFFFFFFll, n)) return false;
         o.cfg.seed = static_cast<uint32_t>(n);
         return true;
     },
     "seed"},
    {"first-trace", 0, true,
     [](const char* v, Options& o) {
         long long n = 0;
         // Capped at INT32_MAX so it fits the int32_t that becomes each slot's numberOffset in
         // time mode.
         if (!InRange(v, 0, 0x7FFFFFFFll, n)) return false;
         o.cfg.firstTraceNumber = static_cast<int32_t>(n);
         return true;
     },
     "first trace"},
    {"fault", 0, true, [](const char* v, Options& o) { return ParseFault(v, o.faults); }, "fault"},
    {"verbose", 'v', false, [](const char*, Options& o) { o.verbose = true; return true; }, "verbose"},
    {"help", 'h', false, nullptr, "help"},
};

// getopt's value for a row: its letter, or a number past every character.
int OptionValue(size_t row) { return kOptions[row].letter ? kOptions[row].letter : 1000 + static_cast<int>(row); }

// The row getopt returned `opt` for, or null for an option it did not know.
const OptionRow* RowOf(int opt) {
    // getopt_long's '?' for an unknown option or a missing value matches no row, so the caller
    // gets null.
    for (size_t r = 0; r < std::size(kOptions); ++r)
        if (OptionValue(r) == opt) return &kOptions[r];
    return nullptr;
}

// Every bad value ends with status 2, with the usage text printed to stderr.
int Bad(const char* what, const char* value) {
    std::fprintf(stderr, "cu-sim: bad %s: %s\n%s", what, value, kUsage);
    return 2;
}

// Reads the command line into `o`. Returns the exit status when the program is to end at once (help, or a
// bad option), or -1 to go on.
int ParseOptions(int argc, char** argv, Options& o) {
    std::vector<option> longOpts;
    std::string shortOpts;
    for (size_t r = 0; r < std::size(kOptions); ++r) {
        longOpts.push_back({kOptions[r].name, kOptions[r].takesValue ? required_argument : no_argument, nullptr,
                            OptionValue(r)});
        // Adds each letter, with ':' after it when the option takes a value. The current table
        // gives "i:vh".
        if (kOptions[r].letter) shortOpts += std::string(1, kOptions[r].letter) + (kOptions[r].takesValue ? ":" : "");
    }
    // getopt_long needs an all-zero entry to mark the end of the array.
    longOpts.push_back({nullptr, 0, nullptr, 0});
    int opt;
    while ((opt = getopt_long(argc, argv, shortOpts.c_str(), longOpts.data(), nullptr)) != -1) {
        const OptionRow* row = RowOf(opt);
        // getopt has already reported the problem itself; this adds the usage text and exits with
        // status 2.
        if (!row) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (!row->apply) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // apply returns false for a value it rejects, and Bad turns that into an error message and
        // status 2.
        if (!row->apply(optarg, o)) return Bad(row->what, optarg);
    }
    // Positional arguments are not accepted.
    if (optind < argc) return Bad("argument", argv[optind]);
    // A T4R uses slot A alone; the unit ignores the other slots it is given.
    for (const std::string& s : o.slotArgs)
        if (!ParseSlot(s, o.cfg)) return Bad("slot", s.c_str());
    // Calibration and module settings write different fields of the slot, so the order of these
    // two loops does not affect the result.
    for (const std::string& s : o.calArgs)
        if (!ParseCal(s, o.cfg)) return Bad("calibration", s.c_str());
    // A negative result tells main to go on and run the unit.
    return -1;
}

// Installed as cfg.onCommand in verbose mode, so it prints one line for each command the unit
// records.
void PrintCommand(const cusim::CommandRecord& c) {
    std::printf("%10llu ms  pk %5u  cmd %5u %-24s par0 %u par1 %u par2 %u par3 %u\n",
                static_cast<unsigned long long>(c.timeMs), c.pkNum, c.cmd, cusim::ControlUnit::CommandName(c.cmd),
                c.par0, c.par1, c.par2, c.par3);
}

// Serves the unit on the adapter until SIGINT or SIGTERM.
int Run(Options& o) {
    // The handlers are installed first, so an interrupt at any later point only raises g_stop. The
    // adapter is then still closed on the way out.
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    cusim::TapDevice tap;
    std::string error;
    // If the adapter cannot be opened, the program ends with status 1 before any unit is built.
    if (!tap.Open(o.ifname, error)) {
        std::fprintf(stderr, "cu-sim: %s\n", error.c_str());
        return 1;
    }
    if (o.verbose) {
        // A line per command as it comes, also into a file or a pipe that outlives a killed simulator.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        // Set before the unit is built from cfg.
        o.cfg.onCommand = PrintCommand;
    }
    const cusim::Config& cfg = o.cfg;
    // Incremented by the write callback and read once, after Stop.
    std::atomic<unsigned long> writeErrors{0};
    // The unit sends every frame through this callback. A failed write to the adapter is counted,
    // and sending goes on.
    cusim::ControlUnit unit(cfg, [&](const uint8_t* f, size_t n) {
        if (!tap.Write(f, n)) ++writeErrors;
    });
    // All faults are handed over before StartRealTime, each with its delay from start; a delay of
    // 0 arms the fault at once.
    for (const ScheduledFault& f : o.faults) unit.InjectFault(f.request, f.afterMs);
    unit.StartRealTime();
    std::printf("cu-sim: %s unit 0x%08X on %s (MAC %02x:%02x:%02x:%02x:%02x:%02x)\n",
                cfg.model == cusim::Model::T4R ? "T4R" : "Zarvo", unit.UnitId(), tap.Name().c_str(), cfg.mac[0],
                cfg.mac[1], cfg.mac[2], cfg.mac[3], cfg.mac[4], cfg.mac[5]);

    std::vector<uint8_t> buf(65536);
    int status = 0;
    while (!g_stop) {
        // A negative result ends the loop with status 1. A result of 0 means nothing arrived, so
        // the loop only checks g_stop again.
        const long n = tap.Read(buf.data(), buf.size(), 200);
        if (n < 0) {
            std::fprintf(stderr, "cu-sim: reading %s failed: %s\n", tap.Name().c_str(), std::strerror(errno));
            status = 1;
            break;
        }
        if (n > 0) unit.ReceiveFrame(buf.data(), static_cast<size_t>(n));
    }
    // The unit is stopped before its counters are read, so the totals are final and nothing more
    // is written once the adapter is closed.
    unit.Stop();
    const cusim::Counters c = unit.Stats();
    // The "ignored" figure in the summary is the sum of the short, foreign and malformed frame
    // counters.
    std::printf("cu-sim: %llu commands, %llu frames ignored, %llu packets sent, %lu write errors, longest lag "
                "%llu ms; removing %s\n",
                static_cast<unsigned long long>(c.commands),
                static_cast<unsigned long long>(c.ignoredShort + c.ignoredForeign + c.ignoredMalformed),
                static_cast<unsigned long long>(c.packetsSent), writeErrors.load(),
                static_cast<unsigned long long>(c.longestLagMs), tap.Name().c_str());
    tap.Close();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering is also set for the startup and summary lines, so they appear at once when
    // stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    // With this off, TraceRecord keeps no copy of the traces it sends, so a long run does not
    // store every trace.
    options.cfg.keepTraceLog = false;
    const int status = ParseOptions(argc, argv, options);
    // A status of 0 or more, from help or a bad option, ends the program without serving the unit.
    return status >= 0 ? status : Run(options);
}
