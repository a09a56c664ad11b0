// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuTicks.h"

#include <array>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t IdleField = 3;
constexpr std::size_t IoWaitField = 4;
// user nice system idle iowait irq softirq steal; guest time is already part of user time.
constexpr std::size_t CountedFields = 8;

std::string_view NextLine(std::string_view& Text) {
    const std::size_t end = Text.find('\n');
    const std::string_view line = Text.substr(0, end);
    Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
    return line;
}

bool NextNumber(std::string_view& Line, std::uint64_t& Value) {
    while (!Line.empty() && Line.front() == ' ')
        Line.remove_prefix(1);
    const auto [end, error] = std::from_chars(Line.data(), Line.data() + Line.size(), Value);
    if (error != std::errc())
        return false;
    Line.remove_prefix(std::size_t(end - Line.data()));
    return true;
}

std::optional<TCpuTicks> ParseCpuLine(std::string_view Line) {
    // "cpu" alone is the sum over all CPUs.
    if (Line.size() < 4 || Line.substr(0, 3) != "cpu" || Line[3] < '0' || Line[3] > '9')
        return std::nullopt;
    Line.remove_prefix(3);
    std::uint64_t id = 0;
    if (!NextNumber(Line, id))
        return std::nullopt;
    TCpuTicks ticks;
    ticks.Cpu = int(id);
    std::size_t fields = 0;
    for (std::uint64_t value = 0; fields < CountedFields && NextNumber(Line, value); ++fields) {
        ticks.Total += value;
        if (fields != IdleField && fields != IoWaitField)
            ticks.Busy += value;
    }
    // Kernels before 2.6.11 had no steal field; fewer than the first four is no CPU line.
    if (fields < 4)
        return std::nullopt;
    return ticks;
}

} // namespace

namespace CpuTicks {

std::vector<TCpuTicks> Parse(std::string_view Text) {
    std::vector<TCpuTicks> cpus;
    while (!Text.empty())
        if (const auto ticks = ParseCpuLine(NextLine(Text)))
            cpus.push_back(*ticks);
    return cpus;
}

std::vector<TCpuTicks> Read(const QString& ProcStat) {
    // One plain read: QFile would stat and buffer a file whose size the kernel reports as 0.
    const int fd = ::open(ProcStat.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    std::array<char, 16384> chunk;
    for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;)
        text.append(chunk.data(), std::size_t(got));
    ::close(fd);
    return Parse(text);
}

std::optional<double> BusyPercent(const TCpuTicks& Before, const TCpuTicks& After) {
    if (After.Total <= Before.Total || After.Busy < Before.Busy)
        return std::nullopt;
    const double busy = double(After.Busy - Before.Busy);
    const double total = double(After.Total - Before.Total);
    return busy >= total ? 100.0 : 100.0 * busy / total;
}

} // namespace CpuTicks
