// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/MachineChecks.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// The counter rows that count errors; MCP counts the kernel's polls of the banks.
const std::array<const char*, 2> ErrorRows = {"MCE", "DFR"};

// The status register's bit that says the error was not corrected, in every vendor's banks.
constexpr unsigned long long UncorrectedBit = 1ull << 61;

// Large enough for any one record: a smaller buffer makes /dev/kmsg refuse the read.
constexpr std::size_t RecordBuffer = 8192;

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

bool IsLetter(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// `At` must not lie past the end of `Text`. No digits, a minus sign or an overflow gives none, and
// so does a number that runs into a letter: "5:" reads as 5, "5th" as nothing.
std::optional<unsigned long long> NumberAt(std::string_view Text, std::size_t At, int Base = 10) {
    unsigned long long value = 0;
    const char* end = Text.data() + Text.size();
    const auto [stop, error] = std::from_chars(Text.data() + At, end, value, Base);
    if (error != std::errc() || (stop != end && (IsDigit(*stop) || IsLetter(*stop))))
        return std::nullopt;
    return value;
}

// The words are views into `Line`, so its text must outlive them.
std::vector<std::string_view> Words(std::string_view Line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        at = Line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos)
            return words;
        // The last word has no blank after it; the search then gives npos, which min cuts to the
        // end of the line.
        const std::size_t end = std::min(Line.find_first_of(" \t", at), Line.size());
        words.push_back(Line.substr(at, end - at));
        at = end;
    }
}

// "CPU 5:", "CPU:2", "CPU5"; "CPUs" and "vCPU" name none.
std::optional<int> CpuNamed(std::string_view Message) {
    for (std::size_t at = Message.find("CPU"); at != std::string_view::npos;
         at = Message.find("CPU", at + 3)) {
        // A rejected match only moves the search on: "vCPU 3 on CPU 5" skips the first and gives
        // 5.
        if (at > 0 && IsLetter(Message[at - 1]))
            continue;
        std::size_t digits = at + 3;
        // Just one separator is skipped, so "CPU: 2" names none.
        if (digits < Message.size() && (Message[digits] == ' ' || Message[digits] == ':'))
            ++digits;
        // The limit also keeps the value within the range of the int it is cast to.
        if (digits < Message.size() && IsDigit(Message[digits]))
            if (const auto cpu = NumberAt(Message, digits); cpu && *cpu < (1u << 22))
                return int(*cpu);
    }
    return std::nullopt;
}

// "Bank 3: <status>" as the kernel's own report writes it, "MC3_STATUS[...]" as AMD's decoder.
std::optional<int> BankNamed(std::string_view Message) {
    if (const std::size_t at = Message.find("Bank "); at != std::string_view::npos)
        if (const auto bank = NumberAt(Message, at + 5); bank && *bank < 1024)
            return int(*bank);
    for (std::size_t at = Message.find("MC"); at != std::string_view::npos;
         at = Message.find("MC", at + 2)) {
        // Everything between "MC" and the next underscore must be a number. "MC3_STATUS" leaves
        // "3" and gives bank 3, while "MCE_" leaves "E" and the search goes on.
        const std::size_t end = Message.find('_', at);
        if (end == std::string_view::npos || end == at + 2)
            continue;
        const std::string_view digits = Message.substr(at + 2, end - at - 2);
        unsigned bank = 0;
        const auto [stop, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), bank);
        if (error == std::errc() && stop == digits.data() + digits.size() && bank < 1024)
            return int(bank);
    }
    return std::nullopt;
}

bool Contains(std::string_view Text, std::string_view Part) {
    return Text.find(Part) != std::string_view::npos;
}

// Has three answers: none means that the message does not say. The signs of an uncorrected error
// are tested first, so they win over a corrected mark in the same message.
std::optional<bool> CorrectedSaid(std::string_view Message) {
    if (Contains(Message, "Uncorrected") || Contains(Message, "|UE|"))
        return false;
    // The kernel's own report gives the bank's status register in hex after "Bank N: ".
    if (const std::size_t bank = Message.find("Bank "); bank != std::string_view::npos) {
        const std::size_t colon = Message.find_first_not_of("0123456789", bank + 5);
        // Only a set bit decides. The status b200000000000000 starts with the bits 1011, so bit 61
        // is set and the error is uncorrected. 9c00000000000000 starts with 1001, so the bit is
        // clear and the wording below has the last word.
        if (colon != std::string_view::npos && Message.substr(colon, 2) == ": ")
            if (const auto status = NumberAt(Message, colon + 2, 16);
                status && (*status & UncorrectedBit))
                return false;
    }
    if (Contains(Message, "Corrected error") || Contains(Message, "|CE|"))
        return true;
    return std::nullopt;
}

// The counter rows named in ErrorRows, by the CPU ids of the header's columns; offline CPUs have
// no column, so the n-th number belongs to the n-th CPU the header names.
std::map<std::string, std::vector<std::pair<int, unsigned long long>>>
ParseCounters(std::string_view Text) {
    std::map<std::string, std::vector<std::pair<int, unsigned long long>>> rows;
    const std::size_t headerEnd = Text.find('\n');
    std::vector<int> cpus;
    // A header word that is not "CPU" and a number gives no rows at all, since counts could no
    // longer be matched to their CPUs.
    for (std::string_view word : Words(Text.substr(0, headerEnd))) {
        if (word.size() < 4 || word.substr(0, 3) != "CPU")
            return rows;
        const auto cpu = NumberAt(word, 3);
        if (!cpu)
            return rows;
        cpus.push_back(int(*cpu));
    }
    if (headerEnd == std::string_view::npos)
        return rows;
    Text.remove_prefix(headerEnd + 1);
    while (!Text.empty()) {
        const std::size_t end = Text.find('\n');
        const std::vector<std::string_view> words = Words(Text.substr(0, end));
        // A last line without a newline takes the rest of the text, which ends the loop.
        Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
        if (words.empty() || words[0].size() < 2 || words[0].back() != ':')
            continue;
        const std::string_view name = words[0].substr(0, words[0].size() - 1);
        if (std::find(ErrorRows.begin(), ErrorRows.end(), name) == ErrorRows.end())
            continue;
        // The row is created before its counts are read, so a row without numbers still counts as
        // present for Start.
        auto& row = rows[std::string(name)];
        // With the header "CPU0 CPU2", the row "MCE: 0 4 Machine check exceptions" gives 0 for CPU
        // 0 and 4 for CPU 2. words[0] is the row's name, hence the column + 1.
        for (std::size_t column = 0; column < cpus.size() && column + 1 < words.size(); ++column) {
            const auto count = NumberAt(words[column + 1], 0);
            // The first word that is no number starts the row's description, so the counts end
            // there.
            if (!count)
                break;
            row.emplace_back(cpus[column], *count);
        }
    }
    return rows;
}

// One plain read: the kernel reports the file's size as 0.
std::optional<std::string> ReadAll(const QString& Path) {
    const int fd = ::open(Path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    std::array<char, 16384> chunk;
    ssize_t got = 0;
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0)
        text.append(chunk.data(), std::size_t(got));
    ::close(fd);
    // Text read before an error is dropped, so that half a table is not taken for the whole one.
    if (got < 0)
        return std::nullopt;
    return text;
}

} // namespace

// Three corrected errors in bank 5 read "3 machine checks (bank 5, corrected)". The source is
// named only when neither bank nor correction is known, as for a counter: "machine check (MCE)".
QString MachineCheckText(const TMachineCheck& Check) {
    QStringList details;
    if (Check.Bank)
        details << QStringLiteral("bank %1").arg(*Check.Bank);
    if (Check.Corrected)
        details << (*Check.Corrected ? QStringLiteral("corrected") : QStringLiteral("uncorrected"));
    if (details.isEmpty())
        details << Check.Source;
    const QString what = Check.Count == 1 ? QStringLiteral("machine check")
                                          : QStringLiteral("%1 machine checks").arg(Check.Count);
    return QStringLiteral("%1 (%2)").arg(what, details.join(QStringLiteral(", ")));
}

// "4,512,1234567,-;mce: [Hardware Error]: CPU 2: Machine Check: 0 Bank 5: b200000000000000" gives
// CPU 2, bank 5, uncorrected, with a count of 1. Anything that is no log record, or no machine
// check naming a CPU, gives none.
std::optional<TMachineCheck> ParseKernelLogRecord(std::string_view Record) {
    if (!Record.empty() && Record.back() == '\n')
        Record.remove_suffix(1);
    const std::size_t semicolon = Record.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    // prio, seq and usec are numbers; the flags and any later fields are not checked.
    std::string_view prefix = Record.substr(0, semicolon);
    // Each round takes one number and its comma off the prefix, and the flags must remain. The
    // continuation lines of a record start with a blank and so fail here.
    for (int field = 0; field < 3; ++field) {
        const std::size_t comma = prefix.find(',');
        if (comma == 0 || comma == std::string_view::npos ||
            !std::all_of(prefix.begin(), prefix.begin() + long(comma), IsDigit))
            return std::nullopt;
        prefix.remove_prefix(comma + 1);
    }
    if (prefix.empty())
        return std::nullopt;

    const std::string_view message = Record.substr(semicolon + 1);
    const bool hardwareError =
        Contains(message, "[Hardware Error]") ||
        (message.substr(0, 4) == "mce:" && Contains(message, "Machine Check"));
    // An error report can run over several lines; those without a CPU are dropped, as there is no
    // CPU to report them for.
    const std::optional<int> cpu = CpuNamed(message);
    if (!hardwareError || !cpu)
        return std::nullopt;
    return TMachineCheck{*cpu, QStringLiteral("kernel log"), BankNamed(message),
                         CorrectedSaid(message), 1};
}

TMachineCheckWatch::TMachineCheckWatch(QString Root) : FRoot(std::move(Root)) {}

TMachineCheckWatch::~TMachineCheckWatch() {
    Stop();
}

void TMachineCheckWatch::Start() {
    // Closes the log and drops the counts of an earlier watch, so Start can be called again and
    // measures from now.
    Stop();
    QStringList reasons;

    const QString interrupts = FRoot + QStringLiteral("/proc/interrupts");
    if (const auto text = ReadAll(interrupts); !text) {
        reasons << QStringLiteral("%1 cannot be read").arg(interrupts);
    } else {
        const auto rows = ParseCounters(*text);
        if (rows.empty())
            reasons << QStringLiteral("%1 has no MCE or DFR row").arg(interrupts);
        // These counts are the baseline: Poll reports only what is added to them, not the errors
        // since boot.
        for (const auto& [name, counts] : rows)
            for (const auto& [cpu, count] : counts)
                FCounts[{QString::fromLatin1(name), cpu}] = count;
        FCountersWatched = !rows.empty();
    }

    const QString log = FRoot + QStringLiteral("/dev/kmsg");
    // O_NONBLOCK lets Poll read until nothing is left; without it the read after the last record
    // would wait for the next one.
    FLog = ::open(log.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (FLog < 0) {
        // Kept at once, because building the text below may change errno.
        const int error = errno;
        QString reason = QStringLiteral("the kernel log %1 cannot be read: %2")
                             .arg(log, QString::fromLocal8Bit(std::strerror(error)));
        if (error == EPERM || error == EACCES)
            reason += QStringLiteral(" (it needs root where kernel.dmesg_restrict is 1)");
        // Seeking to the end skips the records logged before the watch began.
        reasons << reason;
    } else if (::lseek(FLog, 0, SEEK_END) < 0) {
        reasons << QStringLiteral("the kernel log %1 cannot be read from its end: %2")
                       .arg(log, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(FLog);
        FLog = -1;
    }
    // A source missing must not read as no watch at all.
    if (!reasons.isEmpty())
        reasons.prepend(FCountersWatched ? QStringLiteral("watched in %1 only").arg(interrupts)
                        : FLog >= 0      ? QStringLiteral("watched in the kernel log only")
                                         : QStringLiteral("not watched"));
    // Empty when both sources work. With the log denied it reads "watched in /proc/interrupts
    // only; the kernel log /dev/kmsg cannot be read: ...", the summary first and the reasons after
    // it.
    FAvailability = reasons.join(QStringLiteral("; "));
}

// An error that shows in both sources is returned once for each, since their entries differ in
// Source and are not merged. An empty result can also mean that no source is watched, which
// FAvailability tells.
std::vector<TMachineCheck> TMachineCheckWatch::Poll() {
    std::vector<TMachineCheck> found;
    if (FCountersWatched)
        PollCounters(found);
    if (FLog >= 0)
        PollLog(found);
    return found;
}

// Can be called repeatedly, as Start and the destructor do. FAvailability keeps its text until the
// next Start.
void TMachineCheckWatch::Stop() {
    if (FLog >= 0)
        ::close(FLog);
    FLog = -1;
    FPartial.clear();
    FCountersWatched = false;
    FCounts.clear();
}

void TMachineCheckWatch::PollCounters(std::vector<TMachineCheck>& Found) {
    const auto text = ReadAll(FRoot + QStringLiteral("/proc/interrupts"));
    // The known counts stay as they are after a failed read, so the next good one still reports
    // the growth in between.
    if (!text)
        return;
    for (const auto& [name, counts] : ParseCounters(*text)) {
        const QString source = QString::fromLatin1(name);
        for (const auto& [cpu, count] : counts) {
            // A CPU first seen now, having come online, brings counts from before the watch.
            const auto [known, added] = FCounts.try_emplace({source, cpu}, count);
            if (added)
                continue;
            // A count going from 3 to 5 gives one entry with Count 2. A rise too large for an int
            // is capped, not wrapped.
            if (count > known->second)
                Found.push_back({cpu, source, std::nullopt, std::nullopt,
                                 int(std::min<unsigned long long>(
                                     count - known->second, std::numeric_limits<int>::max()))});
            // Stored also when the count fell, so a counter that starts over is measured from its
            // new value: after 5, 1, 2 the last step reports 1.
            known->second = count;
        }
    }
}

// Reads until the log has nothing more. Equal checks within one poll become one entry with a
// higher Count, so a burst of errors does not flood the caller.
void TMachineCheckWatch::PollLog(std::vector<TMachineCheck>& Found) {
    std::array<char, RecordBuffer> buffer;
    while (true) {
        const ssize_t got = ::read(FLog, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EPIPE))
            continue; // EPIPE: records were overwritten; the next read goes on after them
        // EAGAIN and a read of 0 bytes just end this poll and leave the log open for the next.
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN) {
                if (!FAvailability.isEmpty())
                    FAvailability += QStringLiteral("; ");
                FAvailability += QStringLiteral("the kernel log stopped answering: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
                ::close(FLog);
                // Marks the log as gone, so later polls skip it until Start opens it again. The
                // counters go on being watched.
                FLog = -1;
            }
            return;
        }
        // Text after the last newline waits here for the next read, so a line split between two
        // reads is still parsed whole.
        FPartial.append(buffer.data(), std::size_t(got));
        std::size_t start = 0;
        for (std::size_t end; (end = FPartial.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // The view points into FPartial and holds only until the erase below; the check parsed
            // from it keeps no reference to that text.
            const std::string_view record(FPartial.data() + start, end - start);
            const auto check = ParseKernelLogRecord(record);
            if (!check)
                continue;
            // The source is compared too, so a log record does not raise the Count of an entry
            // that PollCounters added for the same CPU.
            const auto same = std::find_if(Found.begin(), Found.end(), [&](const TMachineCheck& c) {
                return c.Cpu == check->Cpu && c.Source == check->Source && c.Bank == check->Bank &&
                       c.Corrected == check->Corrected;
            });
            if (same != Found.end())
                ++same->Count;
            else
                Found.push_back(*check);
        }
        // Removes the finished lines in one go. Without a newline `start` is still 0 and nothing
        // is lost.
        FPartial.erase(0, start);
    }
}
