#include "support/ProcFs.h"

#include <fstream>
#include <sstream>
#include <string>

ThreadSample SampleThread(pid_t tid) {
    ThreadSample sample;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (std::getline(stat, line)) {
        // Fields after the command name, which may hold spaces, start at field 3 (state).
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int number = 3; fields >> field; ++number) {
            if (number == 3)
                sample.State = field[0];
            if (number == 14 || number == 15)
                sample.CpuTicks += std::stoll(field);
            if (number == 39)
                sample.LastCpu = std::stoi(field);
        }
    }
    std::ifstream status(task + "/status");
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            sample.ContextSwitches += std::stoll(line.substr(line.find(':') + 1));
    return sample;
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

std::vector<CpuTicks> SampleCpus() {
    std::vector<CpuTicks> cpus;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !isdigit(line[3]))
            continue;
        std::istringstream fields(line.substr(3));
        size_t id = 0;
        fields >> id;
        CpuTicks ticks;
        long long value = 0;
        // user nice system idle iowait irq softirq steal: busy is all but idle and iowait.
        for (int field = 0; field < 8 && fields >> value; ++field) {
            ticks.Total += value;
            if (field != 3 && field != 4)
                ticks.Busy += value;
        }
        if (cpus.size() <= id)
            cpus.resize(id + 1);
        cpus[id] = ticks;
    }
    return cpus;
}

double BusyPercent(const CpuTicks& before, const CpuTicks& after) {
    const long long total = after.Total - before.Total;
    return total > 0 ? 100.0 * double(after.Busy - before.Busy) / double(total) : 0.0;
}
