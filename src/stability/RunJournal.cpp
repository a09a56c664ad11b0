// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunJournal.h"

#include "load/BlockSeeds.h"
#include "load/kinds/MemoryBlock.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "stability/RunSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// Keeps a stability run as a file of JSON lines and reads such files back. TRunJournal creates and
// locks the file, writes the start line and appends a line per event, with room held back on the
// disk for a closing line should a write fail. Replay feeds the lines in order to TReplay, which
// rebuilds the run's record and refuses events that do not fit. FindUnfinishedRuns uses end lines
// and locks to tell runs that ended, go on or were cut off; a cut one can be continued through
// Reopen or closed by DeclineUnfinishedRun.
const QString ProgramFolder = QStringLiteral("Haldrix");
const QString FrozeMessage =
    QStringLiteral("The machine stopped while this core was under test: it may have frozen it");
// Bounds the search for a name in CreateJournal, so that a folder where none can be had ends in an
// error.
constexpr int MaxSameSecondJournals = 1000;
// Every line keeps this much free on the disk behind it for the closing line of a failed write,
// whose reason is cut to fit: even escaped, 512 characters and the other fields take less.
constexpr qint64 ClosingRoom = 4096;
// In UTF-16 units. A control character is escaped to six bytes at worst, so 512 of them take 3072
// and leave 1024 of the 4096 for the other fields.
constexpr qsizetype ReasonLength = 512;

// "run-20261215T130211Z.jsonl", or "run-20261215T130211Z-2.jsonl" for a second run in that
// second: the newest has the greatest stamp, then the greatest number.
struct TJournalName {
    QString Name;
    QString Stamp;
    // A name without a suffix is the first of its second.
    int Number = 1;
};

// The pattern in JournalsOf has to accept each name made here; change the two together, or new
// journals would neither be found nor cleared away.
QString JournalName(const QString& Stamp, int Number) {
    return Number == 1 ? QStringLiteral("run-%1.jsonl").arg(Stamp)
                       : QStringLiteral("run-%1-%2.jsonl").arg(Stamp).arg(Number);
}

// Newest first.
std::vector<TJournalName> JournalsOf(const QString& Folder) {
    // The stamp has a fixed width, so comparing it as text orders it by time. At most nine digits
    // are taken for the number, which fit an int.
    static const QRegularExpression pattern(
        QStringLiteral("^run-(\\d{8}T\\d{6}Z)(?:-(\\d{1,9}))?\\.jsonl$"));
    std::vector<TJournalName> journals;
    for (const QString& name : QDir(Folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            journals.push_back({name, match.captured(1),
                                match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
    }
    // The number is compared as a number: as text, the tenth journal of a second would sort before
    // its second.
    std::sort(journals.begin(), journals.end(), [](const auto& a, const auto& b) {
        return std::tie(a.Stamp, a.Number) > std::tie(b.Stamp, b.Number);
    });
    return journals;
}

// Running is no way to end, so a line that says so does not count. TReplay::End applies the same
// rule.
bool IsEndLine(const QJsonObject& Event) {
    const std::optional<TRunOutcome> outcome =
        RunOutcomeFromWord(Event.value(QStringLiteral("outcome")).toString());
    return Event.value(QStringLiteral("event")) == QLatin1String("end") && outcome &&
           *outcome != TRunOutcome::Running;
}

// The last line, when it is an end line: a journal that ended needs no replay to tell so. An end
// line is never longer than the closing one.
std::optional<QJsonObject> EndLineOf(QFile& File) {
    // Only the tail is read, one byte more than the longest end line, so that the newline before
    // such a line is seen too. In a file of 100000 bytes the reading begins at 95903.
    const qint64 size = File.size();
    const qint64 from = std::max<qint64>(0, size - ClosingRoom - 1);
    if (size == 0 || !File.seek(from))
        return std::nullopt;
    QByteArray tail = File.read(size - from);
    // Without this the search for the last newline would find the one that closes the line, and
    // the line would come out empty.
    if (tail.endsWith('\n'))
        tail.chop(1);
    const qsizetype lineStart = tail.lastIndexOf('\n') + 1;
    // No newline in the tail and more file before it: the last line is longer than an end line can
    // be.
    if (lineStart == 0 && from > 0)
        return std::nullopt;
    // A torn or damaged line parses to an empty object, which IsEndLine turns down.
    const QJsonObject event = QJsonDocument::fromJson(tail.mid(lineStart)).object();
    if (!IsEndLine(event))
        return std::nullopt;
    return event;
}

// A file that cannot be opened gives false, so RemoveOldJournals leaves it alone.
bool EndedAndFree(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) && EndLineOf(file) &&
           !TDurableFile::Locked(file.handle());
}

// A journal without an end may be resumed yet, and a locked one is being written.
void RemoveOldJournals(const QString& Folder, const QString& Kept) {
    const std::vector<TJournalName> journals = JournalsOf(Folder);
    // The journal named by Kept takes the first place, wherever it sorts. With a limit of 3, it
    // and the two newest others stay, and older ones go if they have ended and are free;
    // unfinished ones stay beyond the limit.
    int kept = 1;
    for (const TJournalName& journal : journals) {
        if (journal.Name == Kept)
            continue;
        const QString path = QDir(Folder).filePath(journal.Name);
        if (kept < TRunJournal::KeptJournals)
            ++kept;
        else if (EndedAndFree(path))
            QFile::remove(path);
    }
}

// The lock comes before the first line, so that a reader who finds a start line without an end
// and no lock has found a run that ended unexpectedly.
TDurableFile CreateJournal(const QString& Folder, const QDateTime& Started) {
    // The file's name is made from this time, and an invalid one would give no stamp.
    Assert(Started.isValid(), QStringLiteral("A stability journal needs the run's start time"));
    if (!QDir().mkpath(Folder))
        throw EFCreateError(Folder, QStringLiteral("The folder cannot be made."));
    const QString stamp = Started.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // When a number gives no file, or no lock on it, the next one is tried: first the plain name,
    // then the one with -2.
    for (int number = 1; number <= MaxSameSecondJournals; ++number) {
        std::optional<TDurableFile> file =
            TDurableFile::CreateNew(QDir(Folder).filePath(JournalName(stamp, number)));
        if (file && file->Lock())
            return std::move(*file);
    }
    throw EFCreateError(QDir(Folder).filePath(JournalName(stamp, MaxSameSecondJournals)),
                        QStringLiteral("Too many runs started in that second."));
}

// Written as null and not left out: TLineReader::Reading takes null for no reading, but a missing
// field for damage.
QJsonValue Optional(const std::optional<double>& Value) {
    return Value ? QJsonValue(*Value) : QJsonValue(QJsonValue::Null);
}

QJsonArray Numbers(const QList<int>& Values) {
    QJsonArray array;
    for (const int value : Values)
        array.append(value);
    return array;
}

QJsonArray FrequencyLimitsJson(const std::vector<std::pair<int, qint64>>& Limits) {
    QJsonArray array;
    for (const auto& [cpu, khz] : Limits)
        array.append(QJsonObject{{"cpu", cpu}, {"max_khz", khz}});
    return array;
}

QJsonValue OptionalSeconds(const std::optional<double>& Value) {
    return Value ? QJsonValue(RoundedSeconds(*Value)) : QJsonValue(QJsonValue::Null);
}

// The memory kind's buffer as given, null for its default.
QJsonValue MemoryText(const std::optional<std::uint64_t>& Bytes) {
    return Bytes ? QJsonValue(MemoryBlock::SizeText(*Bytes)) : QJsonValue(QJsonValue::Null);
}

// TReplay::Start reads these fields back. A field added here has to be optional there, or journals
// already written would lose their start line and with it the run. The seed goes as text because a
// JSON number read as a double cannot hold every 64-bit value.
QJsonObject StartEvent(const TRunRecord& Start) {
    QJsonArray cores;
    for (const TCoreResult& core : Start.Cores) {
        QJsonObject entry{{"core", core.Core},
                          {"cpu", core.Cpu},
                          {"physical_core", core.PhysicalCore},
                          {"thread", core.Thread}};
        // A resumed run spreads its turns over the caches it started on, not today's reading.
        if (core.CacheDomain > 0)
            entry.insert(QStringLiteral("cache_domain"), core.CacheDomain);
        cores.append(entry);
    }
    return {{"kind", Start.Settings.KindKey},
            {"caption", Start.Settings.KindCaption},
            {"seconds", Start.Settings.SecondsPerCore},
            {"rounds", Start.Settings.Rounds},
            {"stop_on_error", Start.Settings.StopOnError},
            {"cores", cores},
            {"version", Start.Version},
            {"kernel", Start.Kernel},
            {"seed", BlockSeeds::Text(Start.Seed)},
            {"threads", Start.Settings.ThreadsPerCore},
            {"idle_seconds", Start.Settings.IdleSeconds},
            {"pattern", PatternWord(Start.Settings.Pattern)},
            {"order", OrderWord(Start.Settings.Order)},
            {"retests", Start.Settings.Retests},
            {"all_at_once", Start.Settings.AllAtOnce},
            {"vary_frequency", Start.Settings.VaryFrequency},
            {"background", BackgroundWord(Start.Settings.Background)},
            {"background_cores", Numbers(Start.Settings.BackgroundCores)},
            {"memory", MemoryText(Start.Settings.MemoryBytes)}};
}

// Reading: each field is checked, and a line with a field that is missing or of the wrong type
// counts as damaged.
struct TLineReader {
    // A reference, so the object has to outlive the reader; callers name a nested object first and
    // then build a reader on it.
    const QJsonObject& Event;
    // Goes from true to false and not back, so a caller can read several fields and check once.
    // Until that check passes, the values read may be mere defaults.
    bool Valid = true;

    // A missing field has the type Undefined and so fails the same test as one of the wrong type.
    QJsonValue Field(const char* Name, QJsonValue::Type Type) {
        const QJsonValue value = Event.value(QLatin1String(Name));
        Valid = Valid && value.type() == Type;
        return value;
    }
    QString Text(const char* Name) { return Field(Name, QJsonValue::String).toString(); }
    bool Flag(const char* Name) { return Field(Name, QJsonValue::Bool).toBool(); }
    double Number(const char* Name) { return Field(Name, QJsonValue::Double).toDouble(); }
    // Takes whole numbers from Least to Most: 3.0 passes, 2.5 does not, as it differs from
    // int(2.5) = 2. JSON has one number type, so wholeness has to be checked here.
    int Count(const char* Name, int Least, int Most = 1000000000) {
        const double value = Number(Name);
        Valid = Valid && value >= Least && value <= Most && value == int(value);
        return int(value);
    }
    // Absent from journals written before it was: then `Default`.
    int OptionalCount(const char* Name, int Least, int Most, int Default) {
        // Only absence gives the default; a field that is there but wrong still damages the line.
        return Event.contains(QLatin1String(Name)) ? Count(Name, Least, Most) : Default;
    }
    double Seconds(const char* Name) {
        const double value = Number(Name);
        Valid = Valid && value >= 0;
        return value;
    }
    // Null means that nothing was read. A missing field is not null, so it goes on to Number and
    // damages the line.
    std::optional<double> Reading(const char* Name) {
        const QJsonValue value = Event.value(QLatin1String(Name));
        if (value.isNull())
            return std::nullopt;
        return Number(Name);
    }
    // Some handlers call this and drop the result, just to refuse a line without a proper time.
    QDateTime Time() {
        const QDateTime at = QDateTime::fromString(Text("time"), Qt::ISODate);
        Valid = Valid && at.isValid();
        return at;
    }
};

// Rebuilds a run from its lines, which have to come in file order. Record stays empty until a
// start line is accepted. A handler returns false for a line that is damaged or does not fit, and
// does so before it changes the record, so a refused line leaves no trace in it.
struct TReplay {
    std::optional<TRunRecord> Record;
    bool Ended = false;
    // The reason given by an end line that tells of a failed write; empty for other ends, and
    // cleared when the run is resumed.
    std::optional<QString> Unwritten;

    bool Apply(const QJsonObject& Event) {
        const QString name = Event.value(QStringLiteral("event")).toString();
        // Before a start line nothing else is taken, as the handlers use Record without testing
        // it. Once there is a record, another start falls through to the refusal at the end.
        if (!Record)
            return name == QLatin1String("start") && Start(Event);
        if (name == QLatin1String("turn"))
            return Turn(Event);
        if (name == QLatin1String("result"))
            return Result(Event);
        if (name == QLatin1String("resume"))
            return Resume(Event);
        if (name == QLatin1String("end"))
            return End(Event);
        if (name == QLatin1String("idle"))
            return Idle(Event);
        if (name == QLatin1String("retest"))
            return Retest(Event);
        if (name == QLatin1String("background_error"))
            return BackgroundError(Event);
        if (name == QLatin1String("memory_error"))
            return MemoryError(Event);
        // Tell how the goldens were agreed and what the kernel saw; the results carry the rest.
        // The frequency limits are the next start's to put back.
        // What the cores read is for charts and reports, not for the record.
        if (name == QLatin1String("golden") || name == QLatin1String("machine_check") ||
            name.startsWith(QLatin1String("frequency_")) || name == QLatin1String("sample"))
            return true;
        // An event of an unknown name is refused, so Replay reports it as a damaged line. A new
        // kind of event has to be named above, even if it changes nothing here.
        return false;
    }

    bool Start(const QJsonObject& Event) {
        TLineReader line{Event};
        // Filled aside and moved into Record only when the whole line proves valid, so that a
        // half-read start does not open the run.
        TRunRecord record;
        record.Started = line.Time();
        record.Settings.KindKey = line.Text("kind");
        record.Settings.KindCaption = line.Text("caption");
        record.Settings.SecondsPerCore = line.Count(
            "seconds", RunLimits::MinCommandLineSecondsPerCore, RunLimits::MaxSecondsPerCore);
        record.Settings.Rounds = line.Count("rounds", RunLimits::MinRounds, RunLimits::MaxRounds);
        record.Settings.StopOnError = line.Flag("stop_on_error");
        record.Version = line.Text("version");
        record.Kernel = line.Text("kernel");
        // Where the field is absent the last argument stands for it: one thread, and below no idle
        // time and the default number of retests.
        record.Settings.ThreadsPerCore = line.OptionalCount("threads", 1, 2, 1);
        record.Settings.IdleSeconds =
            line.OptionalCount("idle_seconds", 0, RunLimits::MaxIdleSeconds, 0);
        record.Settings.Retests =
            line.OptionalCount("retests", 0, RunLimits::MaxRetests, RunLimits::DefaultRetests);
        // May be absent, but an unknown word refuses the start line: the run could not be repeated
        // with a pattern that is not understood. The order and background words below are treated
        // alike.
        if (Event.contains(QStringLiteral("pattern"))) {
            const std::optional<TLoadPattern> pattern = PatternFromWord(line.Text("pattern"));
            line.Valid = line.Valid && pattern.has_value();
            record.Settings.Pattern = pattern.value_or(TLoadPattern::Steady);
        }
        if (Event.contains(QStringLiteral("order"))) {
            const std::optional<TTurnOrder> order = OrderFromWord(line.Text("order"));
            line.Valid = line.Valid && order.has_value();
            record.Settings.Order = order.value_or(TTurnOrder::Ascending);
        }
        if (Event.contains(QStringLiteral("all_at_once")))
            record.Settings.AllAtOnce = line.Flag("all_at_once");
        if (Event.contains(QStringLiteral("vary_frequency")))
            record.Settings.VaryFrequency = line.Flag("vary_frequency");
        if (Event.contains(QStringLiteral("background"))) {
            const std::optional<TBackgroundLoad> background =
                BackgroundFromWord(line.Text("background"));
            line.Valid = line.Valid && background.has_value();
            record.Settings.Background = background.value_or(TBackgroundLoad::None);
        }
        if (Event.contains(QStringLiteral("background_cores")))
            for (const QJsonValue& core :
                 line.Field("background_cores", QJsonValue::Array).toArray()) {
                // Whole numbers from 1 up. For 2.5, toInt gives its default of 0, which differs
                // from 2.5, so the line is refused.
                line.Valid = line.Valid && core.isDouble() && core.toDouble() >= 1 &&
                             core.toDouble() == double(core.toInt());
                record.Settings.BackgroundCores.append(core.toInt());
            }
        // Null is what StartEvent writes for the default buffer, so the setting then stays unset.
        if (Event.contains(QStringLiteral("memory")) && !Event.value("memory").isNull()) {
            const std::optional<std::uint64_t> bytes = MemoryBlock::ParseSize(line.Text("memory"));
            line.Valid = line.Valid && bytes.has_value();
            record.Settings.MemoryBytes = bytes;
        }
        // Journals from before seeds were drawn have none; their runs resume with a fresh one.
        if (Event.contains(QStringLiteral("seed"))) {
            const std::optional<std::uint64_t> seed = BlockSeeds::FromText(line.Text("seed"));
            line.Valid = line.Valid && seed.has_value();
            record.Seed = seed.value_or(0);
            record.Settings.Seed = seed;
        }
        for (const QJsonValue& entry : line.Field("cores", QJsonValue::Array).toArray()) {
            const QJsonObject fields = entry.toObject();
            // Each core has a reader of its own. An entry that is no object turns into an empty
            // one and fails on its missing core number.
            TLineReader core{fields};
            TCoreResult result;
            result.Core = core.Count("core", 1);
            result.Cpu = core.Count("cpu", 0);
            result.PhysicalCore = core.OptionalCount("physical_core", 0, 1000000000, 0);
            result.Thread = core.OptionalCount("thread", 0, 1000000000, 0);
            result.CacheDomain = core.OptionalCount("cache_domain", 1, 1000000000, 0);
            // A core number listed twice is refused too, as later lines find their core by that
            // number.
            if (!core.Valid || record.Core(result.Core))
                return false;
            record.Settings.Cores.append(result.Core);
            record.Cores.push_back(result);
        }
        if (line.Valid)
            Record = std::move(record);
        return line.Valid;
    }

    bool Turn(const QJsonObject& Event) {
        TLineReader line{Event};
        TTurn turn{line.Count("core", 1), line.Count("round", 1), line.Time(), false};
        if (Event.contains(QStringLiteral("sibling_cores")))
            for (const QJsonValue& sibling :
                 line.Field("sibling_cores", QJsonValue::Array).toArray()) {
                // MarkCutTurn looks the siblings up and uses them without a test for null, so each
                // has to be a core of this run.
                line.Valid = line.Valid && Record->Core(sibling.toInt()) != nullptr;
                turn.Siblings.push_back(sibling.toInt());
            }
        if (Event.contains(QStringLiteral("partner_cpu")))
            turn.PartnerCpu = line.Count("partner_cpu", 0);
        TCoreResult* core = Record->Core(turn.Core);
        // The round's upper bound is checked here, as Count above was given only the lower one. A
        // turn on a core the start line did not list is refused.
        if (!line.Valid || !core || turn.Round > Record->Settings.Rounds)
            return false;
        core->Outcome = TCoreOutcome::UnderTest;
        core->PartnerCpu = turn.PartnerCpu;
        // Replaces the turn before it. It counts as cut off until a result for the same core and
        // round sets Finished.
        Record->LastTurn = turn;
        return true;
    }

    bool Result(const QJsonObject& Event) {
        TLineReader line{Event};
        const int rounds = Record->Settings.Rounds;
        const int number = line.Count("core", 1);
        const int round = line.Count("round", 1, rounds);
        line.Time();
        const std::optional<TCoreOutcome> outcome = CoreOutcomeFromWord(line.Text("outcome"));
        TCoreResult result;
        result.Errors = line.Count("errors", 0);
        result.TestedSeconds = line.Seconds("tested_seconds");
        result.MaxCelsius = line.Reading("max_celsius");
        result.MaxGHz = line.Reading("max_ghz");
        const QJsonValue firstError = Event.value(QStringLiteral("first_error"));
        if (!firstError.isNull()) {
            const QJsonObject fields = line.Field("first_error", QJsonValue::Object).toObject();
            TLineReader error{fields};
            // The first error cannot lie in a later round than the result that reports it, hence
            // the upper bound. The time within the round is optional and filled in below.
            result.FirstError =
                TFirstError{error.Count("round", 1, round), std::nullopt, error.Text("message")};
            if (!fields.value(QStringLiteral("after_seconds")).isNull())
                result.FirstError->AfterSeconds = error.Seconds("after_seconds");
            line.Valid = line.Valid && error.Valid;
        }
        TCoreResult* core = Record->Core(number);
        // A result has to settle the core: one that leaves it under test is refused.
        if (!line.Valid || !core || !outcome || *outcome == TCoreOutcome::UnderTest)
            return false;
        // The result replaces the core's entry and is not added to it. What its line does not
        // carry, such as the freeze mark, the retest and the partner CPU, has to be copied over
        // first or it would be lost.
        result.Core = core->Core;
        result.Cpu = core->Cpu;
        result.Outcome = *outcome;
        result.FrozeMachine = core->FrozeMachine;
        result.PhysicalCore = core->PhysicalCore;
        result.Thread = core->Thread;
        result.CacheDomain = core->CacheDomain;
        result.MachineChecks = line.OptionalCount("machine_checks", 0, 1000000000, 0);
        result.Retest = core->Retest;
        result.PartnerCpu = core->PartnerCpu;
        *core = result;
        // A result for another core or round leaves the turn open, so a run that breaks off there
        // still has its cut turn marked.
        if (Record->LastTurn && Record->LastTurn->Core == number &&
            Record->LastTurn->Round == round)
            Record->LastTurn->Finished = true;
        return true;
    }

    bool Retest(const QJsonObject& Event) {
        TLineReader line{Event};
        line.Time();
        TRetestResult retest;
        retest.Core = line.Count("core", 1);
        retest.Runs = line.Count("runs", 0, Record->Settings.Retests);
        // Bounded by the runs just read: 2 of 3 is accepted, 4 of 3 damages the line.
        retest.Reproduced = line.Count("reproduced", 0, retest.Runs);
        // Null says that no other core took part, and OtherCore then keeps its default.
        if (!Event.value(QStringLiteral("other_core")).isNull())
            retest.OtherCore = line.Count("other_core", 1);
        retest.OtherWrong = line.Flag("other_wrong");
        if (Event.contains(QStringLiteral("partner"))) {
            const QJsonObject partner = line.Field("partner", QJsonValue::Object).toObject();
            TLineReader fields{partner};
            retest.Partner = TRetestResult::TPartner{.Cpu = fields.Count("cpu", 0)};
            if (!partner.value(QStringLiteral("another_cpu")).isNull())
                retest.Partner->AnotherCpu = fields.Count("another_cpu", 0);
            retest.Partner->CoreWrong = fields.Flag("core_wrong");
            retest.Partner->PartnerWrong = fields.Flag("partner_wrong");
            line.Valid = line.Valid && fields.Valid;
        }
        TCoreResult* core = Record->Core(retest.Core);
        if (!line.Valid || core == nullptr || retest.Reproduced > retest.Runs)
            return false;
        // Stored on the core's entry; a later Result copies it along, so it outlasts the following
        // rounds.
        core->Retest = retest;
        return true;
    }

    bool BackgroundError(const QJsonObject& Event) {
        TLineReader line{Event};
        line.Time();
        // The core and the message are read only to check them; the record keeps just the sum of
        // the counts.
        line.Count("core", 1);
        line.Text("message");
        const int count = line.Count("count", 1);
        if (!line.Valid)
            return false;
        Record->BackgroundErrors += count;
        return true;
    }

    bool MemoryError(const QJsonObject& Event) {
        TLineReader line{Event};
        line.Time();
        line.Text("controller");
        line.Text("message");
        const int count = line.Count("count", 1);
        const QJsonValue uncorrected = Event.value(QStringLiteral("uncorrected"));
        // Checked before the choice between the two totals, as a value that is no bool would read
        // as false and count as corrected.
        if (!line.Valid || !uncorrected.isBool())
            return false;
        (uncorrected.toBool() ? Record->UncorrectedMemoryErrors : Record->CorrectedMemoryErrors) +=
            count;
        return true;
    }

    // Only after the turn it follows has its result.
    bool Idle(const QJsonObject& Event) {
        TLineReader line{Event};
        line.Time();
        const int after = line.Count("after_core", 1);
        // For a run set to no idle time the range is 1 to 0, so its idle lines are refused.
        const int seconds = line.Count("seconds", 1, Record->Settings.IdleSeconds);
        if (!line.Valid || !Record->LastTurn || !Record->LastTurn->Finished ||
            Record->LastTurn->Core != after)
            return false;
        Record->LastTurn->IdleSeconds = seconds;
        return true;
    }

    bool Resume(const QJsonObject& Event) {
        TLineReader line{Event};
        line.Time();
        if (!line.Valid)
            return false;
        // Has to come before the next turn line replaces LastTurn, or the turn that was cut off
        // would leave no mark on its cores. Marking it again after another break changes nothing.
        MarkCutTurn();
        // A journal may hold an end line before the resume; without this reset, Finish would take
        // the resumed run for one that ended.
        Ended = false;
        Unwritten.reset();
        Record->Outcome = TRunOutcome::Running;
        Record->Ended = QDateTime();
        return true;
    }

    bool End(const QJsonObject& Event) {
        TLineReader line{Event};
        const QDateTime at = line.Time();
        const std::optional<TRunOutcome> outcome = RunOutcomeFromWord(line.Text("outcome"));
        std::optional<QString> unwritten;
        // The reason is required only where the write failed; other end lines have none.
        if (Event.contains(QStringLiteral("journal_failed")) && line.Flag("journal_failed"))
            unwritten = line.Text("reason");
        if (!line.Valid || !outcome || *outcome == TRunOutcome::Running)
            return false;
        // This is how DeclineUnfinishedRun closes a journal, so a turn cut off before it is marked
        // as it would be without an end line. Other outcomes blame no core.
        if (*outcome == TRunOutcome::Interrupted)
            MarkCutTurn();
        Ended = true;
        Unwritten = std::move(unwritten);
        Record->Outcome = *outcome;
        Record->Ended = at;
        return true;
    }

    // To be called after the last line. A record still without an end belongs to a run that was
    // cut off, and becomes Interrupted here.
    void Finish() {
        if (!Record || Ended)
            return;
        MarkCutTurn();
        Record->Outcome = TRunOutcome::Interrupted;
    }

    // The turn under way when the run ended unexpectedly.
    void MarkCutTurn() {
        if (!Record->LastTurn || Record->LastTurn->Finished)
            return;
        // The siblings were under load in the same turn, so the mark goes to each of them as well
        // as to the turn's core.
        std::vector<int> loaded = Record->LastTurn->Siblings;
        loaded.insert(loaded.begin(), Record->LastTurn->Core);
        for (const int number : loaded) {
            TCoreResult* core = Record->Core(number);
            // Core cannot give null here: Turn accepted only numbers that are in the record, and
            // entries are not removed.
            core->FrozeMachine = true;
            // An error found earlier stays, as it came first; the freeze then shows in
            // FrozeMachine alone.
            if (!core->FirstError)
                core->FirstError = TFirstError{Record->LastTurn->Round, std::nullopt, FrozeMessage};
        }
    }
};

QString Caption(const TRunSettings& Settings) {
    return Settings.KindCaption.isEmpty() ? Settings.KindKey : Settings.KindCaption;
}

QString LocalClock(const QDateTime& At) {
    return At.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// "The last stability test", or for one that another run followed, "An earlier stability test
// (started 2026-12-14 10:00:00)".
QString RunName(const TRunRecord& Record, bool Last) {
    return Last ? QStringLiteral("The last stability test")
                : QStringLiteral("An earlier stability test (started %1)")
                      .arg(Record.Started.toLocalTime().toString(
                          QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Goes by LastTurn: no turn yet, idle after one, between two, or within one. Just the last case
// says that a core may have frozen the machine. The idle test has to precede the plain Finished
// test, as an idle turn is finished too.
QString UnexpectedEndWarning(const TRunRecord& Record, bool Last) {
    const QString run = RunName(Record, Last);
    const QString caption = Caption(Record.Settings);
    if (!Record.LastTurn)
        return QStringLiteral("%1 ended unexpectedly before its first core was loaded (%2, "
                              "started %3)")
            .arg(run, caption, LocalClock(Record.Started));
    const TTurn& turn = *Record.LastTurn;
    if (turn.Finished && turn.IdleSeconds)
        return QStringLiteral("%1 ended unexpectedly while idle after Core %2 (%3, round %4, %5 s "
                              "of idle); no core was under load")
            .arg(run)
            .arg(turn.Core)
            .arg(caption)
            .arg(turn.Round)
            .arg(*turn.IdleSeconds);
    if (turn.Finished)
        return QStringLiteral("%1 ended unexpectedly between two cores, after Core %2 (%3, round "
                              "%4)")
            .arg(run)
            .arg(turn.Core)
            .arg(caption)
            .arg(turn.Round);
    // For core 4 with sibling 12 this reads "4 (with Core 12)".
    QString loaded = QString::number(turn.Core);
    for (const int sibling : turn.Siblings)
        loaded += QStringLiteral(" (with Core %1)").arg(sibling);
    return QStringLiteral("%1 ended unexpectedly while Core %2 was under test (%3, round %4, "
                          "since %5); the machine may have frozen on that core")
        .arg(run, loaded, caption)
        .arg(turn.Round)
        .arg(LocalClock(turn.Since));
}

QString UnwrittenWarning(const TJournalReading& Reading, const QString& Path) {
    const QString reason = Reading.Unwritten.value_or(QString());
    if (!Reading.Record)
        return QStringLiteral("The last stability test stopped because its journal %1 could not "
                              "be written: %2")
            .arg(Path, reason);
    return QStringLiteral("The last stability test (%1, started %2) stopped because its journal "
                          "could not be written: %3. No core is blamed for the stop")
        .arg(Caption(Reading.Record->Settings), LocalClock(Reading.Record->Started), reason);
}

TJournalReading Replay(const QByteArray& Bytes, const QString& Path) {
    TJournalReading reading;
    const QList<QByteArray> lines = Bytes.split('\n');
    TReplay replay;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Text that ends with a newline splits into a last empty piece, which is no line. A last
        // line cut off in mid-write is not empty and is tried like the others.
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        // The samples are most of a long run's journal and none of its record: they go unparsed.
        // Within a string the pair's quotes would be escaped, so only a sample's own line holds it.
        if (lines[i].contains(R"("event":"sample")"))
            continue;
        // A damaged line costs itself and a note, and the replay goes on. The number in the note
        // counts the skipped samples too, so it matches the line in the file.
        QJsonParseError error{};
        const QJsonDocument line = QJsonDocument::fromJson(lines[i], &error);
        if (error.error != QJsonParseError::NoError || !line.isObject() ||
            !replay.Apply(line.object()))
            reading.Notes << QStringLiteral("Skipped a damaged line %1 of %2").arg(i + 1).arg(Path);
    }
    // Before the record is moved out below, as this settles the outcome of a run without an end.
    replay.Finish();
    if (!replay.Record)
        reading.Notes << QStringLiteral("%1 holds no start of a stability test").arg(Path);
    reading.Record = std::move(replay.Record);
    reading.Ended = replay.Ended;
    reading.Unwritten = std::move(replay.Unwritten);
    return reading;
}

// The journal as it stands, or none while another holds it. The lock is looked at after the
// reading, and the size after the lock: a start line read was written under the lock, so a run
// still going on holds it then, and one that ended meanwhile has grown its file since.
std::optional<TJournalReading> ReadUnheld(QFile& File, const QString& Path) {
    // An attempt fails when the file grew between reading and checking. Say 5000 bytes were read
    // and the file now has 5200 with no lock: the run ended meanwhile, and the next attempt reads
    // its end line too.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!File.seek(0))
            break;
        const QByteArray bytes = File.readAll();
        if (TDurableFile::Locked(File.handle()))
            return std::nullopt;
        if (File.size() == bytes.size())
            return Replay(bytes, Path);
    }
    // It grows with no lock held: its writer keeps none, but it is one.
    return std::nullopt;
}

QByteArray ClosingLine(const QString& Reason) {
    // Stopped and not Interrupted: TReplay::End marks no core as frozen for it, as the turn under
    // way was broken off by the journal's failure.
    const QByteArray line = EventLine({{"outcome", OutcomeWord(TRunOutcome::Stopped)},
                                       {"reason", Reason.left(ReasonLength)},
                                       {"journal_failed", true}},
                                      "end");
    Assert(line.size() <= ClosingRoom, QStringLiteral("A closing line outgrew its room"));
    return line;
}

} // namespace

// Takes the fields by value and adds the three that the lines share, replacing fields of the same
// names. Compact JSON has no raw newline, even within strings, so an event is exactly one line.
QByteArray EventLine(QJsonObject Fields, const char* Name, const QDateTime& At) {
    Fields.insert(QStringLiteral("event"), QLatin1String(Name));
    Fields.insert(QStringLiteral("schema_version"), SchemaVersion);
    Fields.insert(QStringLiteral("time"), IsoTime(At));
    return QJsonDocument(Fields).toJson(QJsonDocument::Compact) + '\n';
}

QString RunsFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path is ignored, as the XDG base directory rules ask. With the variable unset,
    // the folder is .local/state/Haldrix/runs/ under the home directory.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(state).filePath(ProgramFolder + QStringLiteral("/runs")) + QLatin1Char('/');
}

// For Reopen: takes a file that is locked already and writes no start line, as the journal has
// one.
TRunJournal::TRunJournal(TDurableFile File, TMirror Mirror)
    : FFile(std::move(File)), FMirror(std::move(Mirror)) {}

// A journal whose start line cannot be written is no run's: it goes.
TRunJournal::TRunJournal(const QString& Folder, const TRunRecord& Start, TMirror Mirror)
    : FFile(CreateJournal(Folder, Start.Started)), FMirror(std::move(Mirror)) {
    const QByteArray line = EventLine(StartEvent(Start), "start", Start.Started);
    try {
        // Room for the closing line is kept from the first line on, so a disk that fills later can
        // still take it.
        FFile.Append(line, ClosingRoom);
    } catch (const Exception&) {
        // Left behind, the file would be reported at each later reading as a journal without a
        // start.
        FFile.Remove();
        throw;
    }
    if (FMirror)
        FMirror(line);
    // Done last, so that old journals go only once the new one stands with its start line. It is
    // passed by name and so not counted among them.
    RemoveOldJournals(Folder, QFileInfo(FFile.Path()).fileName());
}

// Opens a journal to go on with it. The lock comes before any change, so that two programs do not
// write to one file; a lock held elsewhere ends in an exception.
TRunJournal TRunJournal::Reopen(const QString& Path, TMirror Mirror) {
    TDurableFile file = TDurableFile::OpenExisting(Path);
    if (!file.Lock())
        throw Exception(
            QStringLiteral("A stability test is running in another Haldrix with the journal %1")
                .arg(Path));
    file.Reserve(ClosingRoom);
    // A last line that was cut off has no newline. Adding one confines the damage to that
    // fragment; otherwise the next event would be glued to it and both would be lost on replay.
    QFile text(Path);
    if (text.open(QIODevice::ReadOnly) && text.size() > 0 && text.seek(text.size() - 1) &&
        text.read(1) != "\n")
        file.Append("\n", ClosingRoom);
    return TRunJournal(std::move(file), std::move(Mirror));
}

void TRunJournal::Append(const QByteArray& Line, bool Last) {
    // After a failed write each further call fails with the first reason, so that no event follows
    // the closing line.
    if (!FClosedBy.isEmpty())
        throw Exception(FClosedBy);
    try {
        // The last line needs no room behind it and may use what the lines before it kept.
        FFile.Append(Line, Last ? 0 : ClosingRoom);
    } catch (const Exception& Failure) {
        // The closing line is tried first, then the failure goes on to the caller, who learns that
        // the run has no working journal.
        Close(Failure.Message());
        throw;
    }
    // Reached only after the line is in the file, so the mirror does not get ahead of the journal.
    if (FMirror)
        FMirror(Line);
}

// Into the room the lines before kept for it. Where the file system keeps none (no fallocate)
// and the disk is full, this fails too: the journal then ends at its last whole line.
void TRunJournal::Close(const QString& Reason) {
    // Set before the closing line is tried, so that the journal stays closed even if that line
    // fails too.
    FClosedBy = Reason;
    const QByteArray line = ClosingLine(Reason);
    try {
        FFile.Append(line);
    } catch (const Exception&) {
        // Swallowed, as Append is about to throw the failure that led here, and that one tells the
        // cause.
        return;
    }
    if (FMirror)
        FMirror(line);
}

void TRunJournal::Turn(int Core, int Cpu, int Round, const QDateTime& At,
                       const QList<int>& Siblings, std::optional<int> PartnerCpu) {
    // Written before its result, so a turn line without one shows which cores were under load when
    // a run broke off.
    QJsonObject event{{"core", Core}, {"cpu", Cpu}, {"round", Round}};
    // Left out when there are none; the replay takes the missing field for no siblings, and a
    // missing partner_cpu for no partner.
    if (!Siblings.isEmpty())
        event.insert(QStringLiteral("sibling_cores"), Numbers(Siblings));
    if (PartnerCpu)
        event.insert(QStringLiteral("partner_cpu"), *PartnerCpu);
    Append(EventLine(event, "turn", At));
}

void TRunJournal::Idle(int AfterCore, int Seconds, const QDateTime& At) {
    Append(EventLine({{"after_core", AfterCore}, {"seconds", Seconds}}, "idle", At));
}

void TRunJournal::Result(const TCoreResult& Core, int Round, const QDateTime& At) {
    // A result without an error says so with null, as the replay takes a missing first_error for
    // damage.
    QJsonValue firstError(QJsonValue::Null);
    if (Core.FirstError)
        firstError = QJsonObject{{"round", Core.FirstError->Round},
                                 {"after_seconds", OptionalSeconds(Core.FirstError->AfterSeconds)},
                                 {"message", Core.FirstError->Message}};
    Append(EventLine({{"core", Core.Core},
                      {"round", Round},
                      {"outcome", OutcomeWord(Core.Outcome)},
                      {"errors", Core.Errors},
                      {"first_error", firstError},
                      {"tested_seconds", RoundedSeconds(Core.TestedSeconds)},
                      {"max_celsius", Optional(Core.MaxCelsius)},
                      {"max_ghz", Optional(Core.MaxGHz)},
                      {"machine_checks", Core.MachineChecks}},
                     "result", At));
}

void TRunJournal::Golden(const TGoldenReport& Report, const QDateTime& At) {
    QList<int> cores, cpus, dissenters;
    for (const int core : Report.Cores) {
        cores << core;
        // The CPU is looked up as the line is written, so the line tells which one the core number
        // meant on this machine then.
        cpus << Processors::CpuOfCore(core);
    }
    for (const int core : Report.Dissenters)
        dissenters << core;
    Append(
        EventLine({{"kind", QString::fromUtf8(Report.Kind->Key)},
                   {"cores", Numbers(cores)},
                   {"cpus", Numbers(cpus)},
                   {"agreed", Report.Agreed},
                   {"dissenters", Numbers(dissenters)},
                   {"unsettled", Report.Unsettled},
                   {"digest", BlockSeeds::Text(Report.Digest)},
                   {"seconds", RoundedSeconds(std::chrono::duration<double>(Report.Took).count())}},
                  "golden", At));
}

void TRunJournal::MachineCheck(int Cpu, std::optional<int> Core, int Count, const QString& Message,
                               const QDateTime& At) {
    // The core is null where the check could not be laid to one. The replay passes over this line:
    // a core's count comes from machine_checks in its result.
    Append(EventLine({{"cpu", Cpu},
                      {"core", Core ? QJsonValue(*Core) : QJsonValue(QJsonValue::Null)},
                      {"count", Count},
                      {"message", Message}},
                     "machine_check", At));
}

void TRunJournal::Retest(const TRetestResult& Retest, std::uint64_t Seed, const QDateTime& At) {
    // The seed and the message are for readers of the file, as the replay does not use them. An
    // OtherCore of 0 means none and becomes null, which the replay turns back.
    QJsonObject event{{"core", Retest.Core},
                      {"seed", BlockSeeds::Text(Seed)},
                      {"runs", Retest.Runs},
                      {"reproduced", Retest.Reproduced},
                      {"other_core", Retest.OtherCore == 0 ? QJsonValue(QJsonValue::Null)
                                                           : QJsonValue(Retest.OtherCore)},
                      {"other_wrong", Retest.OtherWrong},
                      {"message", RetestText(Retest)}};
    if (const std::optional<TRetestResult::TPartner>& partner = Retest.Partner)
        event.insert(
            QStringLiteral("partner"),
            QJsonObject{{"cpu", partner->Cpu},
                        {"another_cpu", partner->AnotherCpu ? QJsonValue(*partner->AnotherCpu)
                                                            : QJsonValue(QJsonValue::Null)},
                        {"core_wrong", partner->CoreWrong},
                        {"partner_wrong", partner->PartnerWrong}});
    Append(EventLine(event, "retest", At));
}

void TRunJournal::BackgroundError(int Core, int Count, const QString& Message,
                                  const QDateTime& At) {
    Append(EventLine({{"core", Core}, {"count", Count}, {"message", Message}}, "background_error",
                     At));
}

void TRunJournal::MemoryError(const TEdacError& Error, const QString& Message,
                              const QDateTime& At) {
    QJsonObject event{{"controller", Error.Controller},
                      {"uncorrected", Error.Uncorrected},
                      {"count", Error.Count},
                      {"message", Message}};
    // Written only where the memory module has a name. The replay does not need it, as it only
    // adds the count to one of two totals.
    if (!Error.Dimm.isEmpty())
        event.insert(QStringLiteral("dimm"), Error.Dimm);
    Append(EventLine(event, "memory_error", At));
}

void TRunJournal::Resume(const QDateTime& At) {
    Append(EventLine({}, "resume", At));
}

void TRunJournal::Sample(const TRunSample& Sample) {
    // Replay passes over samples by looking for "event":"sample" spelled without spaces, so the
    // line should carry it that way; otherwise each one is parsed for nothing.
    Append(SampleLine(Sample));
}

void TRunJournal::FrequencyLimits(const std::vector<std::pair<int, qint64>>& Limits,
                                  const QDateTime& At) {
    // Frequency lines go by their common prefix in the replay and leave the record as it is. A new
    // one named likewise is accepted without a change there.
    Append(EventLine({{"limits", FrequencyLimitsJson(Limits)}}, "frequency_limits", At));
}

void TRunJournal::FrequencyRestored(const std::vector<std::pair<int, qint64>>& Limits,
                                    const QDateTime& At) {
    Append(EventLine({{"limits", FrequencyLimitsJson(Limits)}}, "frequency_restored", At));
}

void TRunJournal::FrequencyStep(qint64 KHz, const QDateTime& At) {
    Append(EventLine({{"khz", KHz}}, "frequency_step", At));
}

void TRunJournal::End(TRunOutcome Outcome, const QDateTime& At) {
    // The replay refuses an end line that says running, so the journal would count as cut off.
    Assert(Outcome != TRunOutcome::Running, QStringLiteral("A run cannot end as running"));
    // Marked as the last line, so it may take the room kept for closing and can succeed even on a
    // full disk.
    Append(EventLine({{"outcome", OutcomeWord(Outcome)}}, "end", At), true);
}

QStringList KeptJournals(const QString& Folder) {
    QStringList names;
    for (const TJournalName& journal : JournalsOf(Folder))
        names << journal.Name;
    return names;
}

bool JournalHeldByARun(const QString& Path) {
    QFile file(Path);
    // A file that cannot be opened counts as not held.
    return file.open(QIODevice::ReadOnly) && TDurableFile::Locked(file.handle());
}

TJournalReading ReadRunJournal(const QString& Path) {
    QFile file(Path);
    // Failure to open gives a reading with a note and no record, so a caller has to test Record.
    // No lock is taken, so the journal of a run going on can be read as well.
    if (!file.open(QIODevice::ReadOnly)) {
        TJournalReading reading;
        reading.Notes << QStringLiteral("Cannot read %1: %2").arg(Path, file.errorString());
        return reading;
    }
    return Replay(file.readAll(), Path);
}

// A journal that ended or is locked tells of a run that began: a journal before it is not the
// last run's. One that is locked without an end is left out, as its run goes on.
TUnfinishedRuns FindUnfinishedRuns(const QString& Folder) {
    TUnfinishedRuns found;
    // True until a newer journal has shown a run that began; the warnings name the run by it, and
    // a failed write is told of the last run alone.
    bool last = true;
    for (const TJournalName& journal : JournalsOf(Folder)) {
        const QString path = QDir(Folder).filePath(journal.Name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<QJsonObject> end = EndLineOf(file)) {
            // The end line alone tells that a write failed, so the journal is replayed only for
            // that warning, which names the kind and the start of the run.
            if (last && end->value(QStringLiteral("journal_failed")).toBool())
                if (const TJournalReading reading = ReadRunJournal(path); reading.Unwritten)
                    found.Unwritten = UnwrittenWarning(reading, path);
            last = false;
            continue;
        }
        std::optional<TJournalReading> reading = ReadUnheld(file, path);
        if (!reading) {
            found.RunningElsewhere = true;
            continue;
        }
        // Without a start line it tells of no run, so the next older journal may still be the last
        // run's.
        if (!reading->Record)
            continue;
        // Takes the flag and clears it in one step, as this journal holds a run and older ones are
        // no longer the last.
        const bool wasLast = std::exchange(last, false);
        if (wasLast && reading->Unwritten)
            found.Unwritten = UnwrittenWarning(*reading, path);
        // The end may have been written after EndLineOf looked, or have other lines behind it, so
        // the replay has the final say.
        if (reading->Ended)
            continue;
        TUnfinishedRun run;
        run.Path = path;
        run.Last = wasLast;
        // The warning and the next turn are both worked out from the record, so it is moved into
        // the run only after them.
        run.Warning = UnexpectedEndWarning(*reading->Record, wasLast);
        run.ResumeAt = NextTurn(*reading->Record);
        run.Record = std::move(*reading->Record);
        run.Notes = std::move(reading->Notes);
        found.Runs.push_back(std::move(run));
    }
    return found;
}

void DeclineUnfinishedRun(const TUnfinishedRun& Run) {
    // Reopening takes the lock, so a run that another program has resumed is not closed under it;
    // that case throws.
    TRunJournal journal = TRunJournal::Reopen(Run.Path);
    // Read again under the lock, as the journal may have been ended since it was found; a second
    // end line is then not added. With its end written, FindUnfinishedRuns no longer offers the
    // run.
    if (!ReadRunJournal(Run.Path).Ended)
        journal.End(TRunOutcome::Interrupted);
}
