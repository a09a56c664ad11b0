// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first shown window, and resident memory once started, of several programs
// started in turns on one X display (run it under Xvfb: bench/run_startup_bench.sh). A start
// ends when the window system maps the program's first top-level window; memory is read a
// second later. Each program runs in a throw-away home, so every start is a first run.
//   startup_bench <starts> <name>=<command> ...
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::string command;
    std::vector<double> startMs;
    std::vector<long> residentKiB;
};

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (status >> key)
        if (key == "VmRSS:" && status >> value)
            return value;
        else
            status.ignore(1 << 12, '\n');
    return -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts `command` through the shell in a fresh home; returns the time to the first map.
bool StartOnce(xcb_connection_t* x, Program& program) {
    char home[] = "/tmp/startup-benchXXXXXX";
    if (mkdtemp(home) == nullptr)
        return false;
    const std::string script = "export HOME=" + std::string(home) + " XDG_CONFIG_HOME=" + home +
                               "/.config XDG_DATA_HOME=" + home + "/.local/share; exec " +
                               program.command;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    bool mapped = false;
    while (!mapped) {
        xcb_generic_event_t* event = xcb_wait_for_event(x);
        if (event == nullptr)
            break;
        mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.residentKiB.push_back(ResidentKiB(pid));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::system(("rm -rf " + std::string(home)).c_str());
    // Unmaps and destroys of the ended program come in before the next start.
    for (xcb_generic_event_t* event; (event = xcb_poll_for_event(x)) != nullptr;)
        std::free(event);
    program.startMs.push_back(ms);
    return mapped;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <starts> <name>=<command> ...\n", argv[0]);
        return 2;
    }
    const int starts = std::atoi(argv[1]);
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        programs.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}});
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    for (int round = 0; round < starts; ++round)
        for (Program& program : programs)
            if (!StartOnce(x, program)) {
                std::fprintf(stderr, "%s did not start\n", program.name.c_str());
                return 1;
            }

    const Program& base = programs.front();
    const double baseMs = Median(base.startMs);
    std::vector<double> baseKiB(base.residentKiB.begin(), base.residentKiB.end());
    const double baseRss = Median(baseKiB);
    std::printf("%d starts each, in turns; medians\n", starts);
    std::printf("%-42s %10s %9s %9s %7s\n", "", "start ms", "x first", "RSS MiB", "+MiB");
    for (const Program& program : programs) {
        std::vector<double> kib(program.residentKiB.begin(), program.residentKiB.end());
        const double ms = Median(program.startMs);
        const double rss = Median(kib);
        std::printf("%-42s %10.1f %9.2f %9.1f %7.1f\n", program.name.c_str(), ms, ms / baseMs,
                    rss / 1024, (rss - baseRss) / 1024);
    }
    xcb_disconnect(x);
    return 0;
}
