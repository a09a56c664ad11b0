// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunJournal.h"

#include "load/BlockSeeds.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"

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

const QString ProgramFolder = QStringLiteral("Haldrix");
const QString FrozeMessage =
    QStringLiteral("The machine stopped while this core was under test: it may have frozen it");
constexpr int MaxSameSecondJournals = 1000;

// "run-20261215T130211Z.jsonl", or "run-20261215T130211Z-2.jsonl" for a second run in that
// second: the newest has the greatest stamp, then the greatest number.
struct TJournalName {
    QString Name;
    QString Stamp;
    int Number = 1;
};

QString JournalName(const QString& Stamp, int Number) {
    return Number == 1 ? QStringLiteral("run-%1.jsonl").arg(Stamp)
                       : QStringLiteral("run-%1-%2.jsonl").arg(Stamp).arg(Number);
}

// Newest first.
std::vector<TJournalName> JournalsOf(const QString& Folder) {
    static const QRegularExpression pattern(
        QStringLiteral("^run-(\\d{8}T\\d{6}Z)(?:-(\\d{1,9}))?\\.jsonl$"));
    std::vector<TJournalName> journals;
    for (const QString& name : QDir(Folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            journals.push_back({name, match.captured(1),
                                match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
    }
    std::sort(journals.begin(), journals.end(), [](const auto& a, const auto& b) {
        return std::tie(a.Stamp, a.Number) > std::tie(b.Stamp, b.Number);
    });
    return journals;
}

void RemoveOldJournals(const QString& Folder, const QString& Kept) {
    const std::vector<TJournalName> journals = JournalsOf(Folder);
    int kept = 1;
    for (const TJournalName& journal : journals) {
        if (journal.Name == Kept)
            continue;
        if (kept < TRunJournal::KeptJournals)
            ++kept;
        else
            QFile::remove(QDir(Folder).filePath(journal.Name));
    }
}

TDurableFile CreateJournal(const QString& Folder, const QDateTime& Started) {
    Assert(Started.isValid(), QStringLiteral("A stability journal needs the run's start time"));
    if (!QDir().mkpath(Folder))
        throw EFCreateError(Folder, QStringLiteral("The folder cannot be made."));
    const QString stamp = Started.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int number = 1; number <= MaxSameSecondJournals; ++number) {
        std::optional<TDurableFile> file =
            TDurableFile::CreateNew(QDir(Folder).filePath(JournalName(stamp, number)));
        if (file)
            return std::move(*file);
    }
    throw EFCreateError(QDir(Folder).filePath(JournalName(stamp, MaxSameSecondJournals)),
                        QStringLiteral("Too many runs started in that second."));
}

QJsonValue Optional(const std::optional<double>& Value) {
    return Value ? QJsonValue(*Value) : QJsonValue(QJsonValue::Null);
}

QJsonArray Numbers(const QList<int>& Values) {
    QJsonArray array;
    for (const int value : Values)
        array.append(value);
    return array;
}

QJsonValue OptionalSeconds(const std::optional<double>& Value) {
    return Value ? QJsonValue(RoundedSeconds(*Value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject StartEvent(const TRunRecord& Start) {
    QJsonArray cores;
    for (const TCoreResult& core : Start.Cores)
        cores.append(QJsonObject{{"core", core.Core},
                                 {"cpu", core.Cpu},
                                 {"physical_core", core.PhysicalCore},
                                 {"thread", core.Thread}});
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
            {"retests", Start.Settings.Retests}};
}

// Reading: each field is checked, and a line with a field that is missing or of the wrong type
// counts as damaged.
struct TLineReader {
    const QJsonObject& Event;
    bool Valid = true;

    QJsonValue Field(const char* Name, QJsonValue::Type Type) {
        const QJsonValue value = Event.value(QLatin1String(Name));
        Valid = Valid && value.type() == Type;
        return value;
    }
    QString Text(const char* Name) { return Field(Name, QJsonValue::String).toString(); }
    bool Flag(const char* Name) { return Field(Name, QJsonValue::Bool).toBool(); }
    double Number(const char* Name) { return Field(Name, QJsonValue::Double).toDouble(); }
    int Count(const char* Name, int Least) {
        const double value = Number(Name);
        Valid = Valid && value >= Least && value <= 1e9 && value == int(value);
        return int(value);
    }
    // Absent from journals written before it was: then `Default`.
    int OptionalCount(const char* Name, int Least, int Default) {
        return Event.contains(QLatin1String(Name)) ? Count(Name, Least) : Default;
    }
    std::optional<double> Reading(const char* Name) {
        const QJsonValue value = Event.value(QLatin1String(Name));
        if (value.isNull())
            return std::nullopt;
        return Number(Name);
    }
    QDateTime Time() {
        const QDateTime at = QDateTime::fromString(Text("time"), Qt::ISODate);
        Valid = Valid && at.isValid();
        return at;
    }
};

struct TReplay {
    std::optional<TRunRecord> Record;
    bool Ended = false;

    bool Apply(const QJsonObject& Event) {
        const QString name = Event.value(QStringLiteral("event")).toString();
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
        // Tell how the goldens were agreed and what the kernel saw; the results carry the rest.
        if (name == QLatin1String("golden") || name == QLatin1String("machine_check"))
            return true;
        return false;
    }

    bool Start(const QJsonObject& Event) {
        TLineReader line{Event};
        TRunRecord record;
        record.Started = line.Time();
        record.Settings.KindKey = line.Text("kind");
        record.Settings.KindCaption = line.Text("caption");
        record.Settings.SecondsPerCore = line.Count("seconds", 1);
        record.Settings.Rounds = line.Count("rounds", 1);
        record.Settings.StopOnError = line.Flag("stop_on_error");
        record.Version = line.Text("version");
        record.Kernel = line.Text("kernel");
        record.Settings.ThreadsPerCore = line.OptionalCount("threads", 1, 1);
        record.Settings.IdleSeconds = line.OptionalCount("idle_seconds", 0, 0);
        record.Settings.Retests = line.OptionalCount("retests", 0, 10);
        if (Event.contains(QStringLiteral("pattern"))) {
            const std::optional<TLoadPattern> pattern = PatternFromWord(line.Text("pattern"));
            line.Valid = line.Valid && pattern.has_value();
            record.Settings.Pattern = pattern.value_or(TLoadPattern::Steady);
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
            TLineReader core{fields};
            TCoreResult result;
            result.Core = core.Count("core", 1);
            result.Cpu = core.Count("cpu", 0);
            result.PhysicalCore = core.OptionalCount("physical_core", 0, 0);
            result.Thread = core.OptionalCount("thread", 0, 0);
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
                line.Valid = line.Valid && Record->Core(sibling.toInt()) != nullptr;
                turn.Siblings.push_back(sibling.toInt());
            }
        TCoreResult* core = Record->Core(turn.Core);
        if (!line.Valid || !core || turn.Round > Record->Settings.Rounds)
            return false;
        core->Outcome = TCoreOutcome::UnderTest;
        Record->LastTurn = turn;
        return true;
    }

    bool Result(const QJsonObject& Event) {
        TLineReader line{Event};
        const int number = line.Count("core", 1);
        const int round = line.Count("round", 1);
        line.Valid = line.Valid && round <= Record->Settings.Rounds;
        line.Time();
        const std::optional<TCoreOutcome> outcome = CoreOutcomeFromWord(line.Text("outcome"));
        TCoreResult result;
        result.Errors = line.Count("errors", 0);
        result.TestedSeconds = line.Number("tested_seconds");
        result.MaxCelsius = line.Reading("max_celsius");
        result.MaxGHz = line.Reading("max_ghz");
        const QJsonValue firstError = Event.value(QStringLiteral("first_error"));
        if (!firstError.isNull()) {
            const QJsonObject fields = line.Field("first_error", QJsonValue::Object).toObject();
            TLineReader error{fields};
            result.FirstError = TFirstError{error.Count("round", 1), error.Reading("after_seconds"),
                                            error.Text("message")};
            line.Valid = line.Valid && error.Valid;
        }
        TCoreResult* core = Record->Core(number);
        if (!line.Valid || !core || !outcome || *outcome == TCoreOutcome::UnderTest)
            return false;
        result.Core = core->Core;
        result.Cpu = core->Cpu;
        result.Outcome = *outcome;
        result.FrozeMachine = core->FrozeMachine;
        result.PhysicalCore = core->PhysicalCore;
        result.Thread = core->Thread;
        result.MachineChecks = line.OptionalCount("machine_checks", 0, 0);
        result.Retest = core->Retest;
        *core = result;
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
        retest.Runs = line.Count("runs", 0);
        retest.Reproduced = line.Count("reproduced", 0);
        if (!Event.value(QStringLiteral("other_core")).isNull())
            retest.OtherCore = line.Count("other_core", 1);
        retest.OtherWrong = line.Flag("other_wrong");
        TCoreResult* core = Record->Core(retest.Core);
        if (!line.Valid || core == nullptr || retest.Reproduced > retest.Runs)
            return false;
        core->Retest = retest;
        return true;
    }

    // Only after the turn it follows has its result.
    bool Idle(const QJsonObject& Event) {
        TLineReader line{Event};
        line.Time();
        const int after = line.Count("after_core", 1);
        const int seconds = line.Count("seconds", 1);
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
        MarkCutTurn();
        Ended = false;
        Record->Outcome = TRunOutcome::Running;
        Record->Ended = QDateTime();
        return true;
    }

    bool End(const QJsonObject& Event) {
        TLineReader line{Event};
        const QDateTime at = line.Time();
        const std::optional<TRunOutcome> outcome = RunOutcomeFromWord(line.Text("outcome"));
        if (!line.Valid || !outcome || *outcome == TRunOutcome::Running)
            return false;
        if (*outcome == TRunOutcome::Interrupted)
            MarkCutTurn();
        Ended = true;
        Record->Outcome = *outcome;
        Record->Ended = at;
        return true;
    }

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
        std::vector<int> loaded = Record->LastTurn->Siblings;
        loaded.insert(loaded.begin(), Record->LastTurn->Core);
        for (const int number : loaded) {
            TCoreResult* core = Record->Core(number);
            core->FrozeMachine = true;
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

QString UnexpectedEndWarning(const TRunRecord& Record) {
    const QString caption = Caption(Record.Settings);
    if (!Record.LastTurn)
        return QStringLiteral("The last stability test ended unexpectedly before its first core "
                              "was loaded (%1, started %2)")
            .arg(caption, LocalClock(Record.Started));
    const TTurn& turn = *Record.LastTurn;
    if (turn.Finished && turn.IdleSeconds)
        return QStringLiteral("The last stability test ended unexpectedly while idle after Core "
                              "%1 (%2, round %3, %4 s of idle); no core was under load")
            .arg(turn.Core)
            .arg(caption)
            .arg(turn.Round)
            .arg(*turn.IdleSeconds);
    if (turn.Finished)
        return QStringLiteral("The last stability test ended unexpectedly between two cores, "
                              "after Core %1 (%2, round %3)")
            .arg(turn.Core)
            .arg(caption)
            .arg(turn.Round);
    QString loaded = QString::number(turn.Core);
    for (const int sibling : turn.Siblings)
        loaded += QStringLiteral(" (with Core %1)").arg(sibling);
    return QStringLiteral("The last stability test ended unexpectedly while Core %1 was under "
                          "test (%2, round %3, since %4); the machine may have frozen on that core")
        .arg(loaded)
        .arg(caption)
        .arg(turn.Round)
        .arg(LocalClock(turn.Since));
}

} // namespace

QByteArray EventLine(QJsonObject Fields, const char* Name, const QDateTime& At) {
    Fields.insert(QStringLiteral("event"), QLatin1String(Name));
    Fields.insert(QStringLiteral("schema_version"), SchemaVersion);
    Fields.insert(QStringLiteral("time"), IsoTime(At));
    return QJsonDocument(Fields).toJson(QJsonDocument::Compact) + '\n';
}

QString RunsFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(state).filePath(ProgramFolder + QStringLiteral("/runs")) + QLatin1Char('/');
}

TRunJournal::TRunJournal(TDurableFile File, TMirror Mirror)
    : FFile(std::move(File)), FMirror(std::move(Mirror)) {}

TRunJournal::TRunJournal(const QString& Folder, const TRunRecord& Start, TMirror Mirror)
    : FFile(CreateJournal(Folder, Start.Started)), FMirror(std::move(Mirror)) {
    Append(EventLine(StartEvent(Start), "start", Start.Started));
    RemoveOldJournals(Folder, QFileInfo(FFile.Path()).fileName());
}

TRunJournal TRunJournal::Reopen(const QString& Path, TMirror Mirror) {
    TDurableFile file = TDurableFile::OpenExisting(Path);
    QFile text(Path);
    if (text.open(QIODevice::ReadOnly) && text.size() > 0 && text.seek(text.size() - 1) &&
        text.read(1) != "\n")
        file.Append("\n");
    return TRunJournal(std::move(file), std::move(Mirror));
}

void TRunJournal::Append(const QByteArray& Line) {
    FFile.Append(Line);
    if (FMirror)
        FMirror(Line);
}

void TRunJournal::Turn(int Core, int Cpu, int Round, const QDateTime& At,
                       const QList<int>& Siblings) {
    QJsonObject event{{"core", Core}, {"cpu", Cpu}, {"round", Round}};
    if (!Siblings.isEmpty())
        event.insert(QStringLiteral("sibling_cores"), Numbers(Siblings));
    Append(EventLine(event, "turn", At));
}

void TRunJournal::Idle(int AfterCore, int Seconds, const QDateTime& At) {
    Append(EventLine({{"after_core", AfterCore}, {"seconds", Seconds}}, "idle", At));
}

void TRunJournal::Result(const TCoreResult& Core, int Round, const QDateTime& At) {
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
    Append(EventLine({{"cpu", Cpu},
                      {"core", Core ? QJsonValue(*Core) : QJsonValue(QJsonValue::Null)},
                      {"count", Count},
                      {"message", Message}},
                     "machine_check", At));
}

void TRunJournal::Retest(const TRetestResult& Retest, std::uint64_t Seed, const QDateTime& At) {
    Append(EventLine({{"core", Retest.Core},
                      {"seed", BlockSeeds::Text(Seed)},
                      {"runs", Retest.Runs},
                      {"reproduced", Retest.Reproduced},
                      {"other_core", Retest.OtherCore == 0 ? QJsonValue(QJsonValue::Null)
                                                           : QJsonValue(Retest.OtherCore)},
                      {"other_wrong", Retest.OtherWrong},
                      {"message", RetestText(Retest)}},
                     "retest", At));
}

void TRunJournal::Resume(const QDateTime& At) {
    Append(EventLine({}, "resume", At));
}

void TRunJournal::End(TRunOutcome Outcome, const QDateTime& At) {
    Assert(Outcome != TRunOutcome::Running, QStringLiteral("A run cannot end as running"));
    Append(EventLine({{"outcome", OutcomeWord(Outcome)}}, "end", At));
}

TJournalReading ReadRunJournal(const QString& Path) {
    TJournalReading reading;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.Notes << QStringLiteral("Cannot read %1: %2").arg(Path, file.errorString());
        return reading;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    TReplay replay;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        QJsonParseError error{};
        const QJsonDocument line = QJsonDocument::fromJson(lines[i], &error);
        if (error.error != QJsonParseError::NoError || !line.isObject() ||
            !replay.Apply(line.object()))
            reading.Notes << QStringLiteral("Skipped a damaged line %1 of %2").arg(i + 1).arg(Path);
    }
    replay.Finish();
    if (!replay.Record)
        reading.Notes << QStringLiteral("%1 holds no start of a stability test").arg(Path);
    reading.Record = std::move(replay.Record);
    reading.Ended = replay.Ended;
    return reading;
}

std::optional<TUnfinishedRun> NewestUnfinishedRun(const QString& Folder) {
    const std::vector<TJournalName> journals = JournalsOf(Folder);
    if (journals.empty())
        return std::nullopt;
    const QString path = QDir(Folder).filePath(journals.front().Name);
    TJournalReading reading = ReadRunJournal(path);
    if (!reading.Record || reading.Ended)
        return std::nullopt;
    TUnfinishedRun run;
    run.Path = path;
    run.Warning = UnexpectedEndWarning(*reading.Record);
    run.ResumeAt = NextTurn(*reading.Record);
    run.Record = std::move(*reading.Record);
    run.Notes = std::move(reading.Notes);
    return run;
}

void DeclineUnfinishedRun(const TUnfinishedRun& Run) {
    TRunJournal::Reopen(Run.Path).End(TRunOutcome::Interrupted);
}
