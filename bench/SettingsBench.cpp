// SPDX-License-Identifier: GPL-3.0-or-later
// Measures saving and loading a form of 50 persisted controls, and the main window's own save,
// through the settings file, counts from outside how often one save replaces the file on disk,
// and sets a save beside one atomic write of the same content. Then two processes (this program
// again, with --saver) save a form each into the same file at the same moment, round after round:
// how many keys the other's save lost, and what a save takes then beside a save alone. Prints one
// table.
#include "controls/VarnCheckBox.h"
#include "load/window/MainWindow.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/SpinEdit.h"
#include "platform/ui/TrackBar.h"
#include "settings/VarnIniFileEx.h"
#include "settings/VarnIniFileVcl.h"
#include "support/FileWrites.h"
#include "support/ThrowAwayHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr auto RoundsBudget = 30s;
constexpr int MaxRounds = 1000;
constexpr int TwoProcessRoundCount = 100;

class BenchForm final : public TForm {
public:
    explicit BenchForm(const QString& Name = QStringLiteral("FrmBench")) {
        BeginLoading();
        SetName(Name);
        for (int i = 1; i <= 20; ++i)
            FCheckBoxes.push_back(Make<TCheckBox>("CheckBox", i));
        for (int i = 1; i <= 10; ++i)
            FEdits.push_back(Make<TEdit>("Edit", i));
        for (int i = 1; i <= 10; ++i)
            FSpinEdits.push_back(Make<TSpinEdit>("SpinEdit", i));
        for (int i = 1; i <= 5; ++i)
            FTrackBars.push_back(Make<TTrackBar>("TrackBar", i));
        for (int i = 1; i <= 5; ++i) {
            FComboBoxes.push_back(Make<TComboBox>("ComboBox", i));
            FComboBoxes.back()->addItems({"Low", "Normal", "High", "Realtime"});
        }
        FinishLoading();
    }

    // Gives every control a value it did not have in the previous round.
    void ChangeAll(int Round) {
        for (size_t i = 0; i < FCheckBoxes.size(); ++i)
            FCheckBoxes[i]->SetState((Round + int(i)) % 2 ? cbChecked : cbUnchecked);
        for (size_t i = 0; i < FEdits.size(); ++i)
            FEdits[i]->SetText(QStringLiteral("C:/Data/Run %1/file %2.txt").arg(Round).arg(i));
        for (size_t i = 0; i < FSpinEdits.size(); ++i)
            FSpinEdits[i]->SetValue(Round * 7 + int(i));
        const int positions = FTrackBars.front()->Max() + 1;
        for (size_t i = 0; i < FTrackBars.size(); ++i)
            FTrackBars[i]->SetPosition((Round + int(i)) % positions);
        for (size_t i = 0; i < FComboBoxes.size(); ++i)
            FComboBoxes[i]->SetItemIndex((Round + int(i)) % FComboBoxes[i]->count());
    }

private:
    template <typename Kind> Kind* Make(const char* Prefix, int Number) {
        auto* control = new Kind(this, this);
        control->SetName(QLatin1String(Prefix) + QString::number(Number));
        return control;
    }

    std::vector<TCheckBox*> FCheckBoxes;
    std::vector<TEdit*> FEdits;
    std::vector<TSpinEdit*> FSpinEdits;
    std::vector<TTrackBar*> FTrackBars;
    std::vector<TComboBox*> FComboBoxes;
};

struct Summary {
    double Median = 0;
    double Worst = 0;
    size_t Runs = 0;
};

Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back(), values.size()};
}

// The times of one kind of operation, and the file writes each run caused.
struct Measured {
    std::vector<double> Milliseconds;
    std::vector<double> Writes;

    void Add(FileWrites& Files, const std::function<void()>& Operation) {
        Files.Take();
        const auto start = Clock::now();
        Operation();
        Milliseconds.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        Writes.push_back(Files.Take());
    }
};

void PrintTime(const char* Label, const Measured& M) {
    const Summary s = Summarise(M.Milliseconds);
    std::printf("%-50s %10.3f %10.3f ms %6zu\n", Label, s.Median, s.Worst, s.Runs);
}

void PrintRatio(const char* Label, const Measured& Numerator, const Measured& Denominator) {
    std::printf("%-50s %10.1f\n", Label,
                Summarise(Numerator.Milliseconds).Median /
                    Summarise(Denominator.Milliseconds).Median);
}

void PrintWrites(const char* Label, const Measured& M) {
    const Summary s = Summarise(M.Writes);
    std::printf("%-50s %10.0f %10.0f    %6zu\n", Label, s.Median, s.Worst, s.Runs);
}

QByteArray FileContent(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the run away from the user's files, and from the display unless a platform is chosen.
void IsolateEnvironment(const QTemporaryDir& Home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UseThrowAwayHome(Home);
}

double MillisecondsSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// The other side of the two-process rounds: saves its form whenever a round number arrives on
// stdin, and answers with the time the save took.
int RunSaver(const QString& Path, const QString& FormName) {
    BenchForm form(FormName);
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        form.ChangeAll(std::stoi(line));
        const auto start = Clock::now();
        try {
            TVarnIniFileVcl ini(form.Name(), Path);
            ini.SaveForm(&form, false);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
            return 1;
        }
        std::printf("%f\n", MillisecondsSince(start));
        std::fflush(stdout);
    }
    return 0;
}

QByteArray ReadLine(QProcess& Process) {
    while (!Process.canReadLine())
        if (!Process.waitForReadyRead(60000))
            throw std::runtime_error("a saver stopped answering");
    return Process.readLine().trimmed();
}

// What a form saved alone leaves in its section, written to a file of its own.
QMap<QString, QString> SavedAlone(const QString& Folder, const QString& FormName, int Round) {
    const QString path = Folder + "/" + FormName + ".ini";
    QFile::remove(path);
    BenchForm form(FormName);
    form.ChangeAll(Round);
    TVarnIniFileVcl(form.Name(), path).SaveForm(&form, false);
    QMap<QString, QString> keys;
    const TIniFile ini(path);
    for (const QString& key : ini.ReadSection(FormName))
        keys[key] = ini.ReadString(FormName, key, {});
    return keys;
}

// The keys of a form's section that do not hold what saving the form alone would have written.
int KeysLost(const TIniFile& Shared, const QString& FormName,
             const QMap<QString, QString>& Expected) {
    int lost = 0;
    for (auto key = Expected.begin(); key != Expected.end(); ++key)
        if (Shared.ReadString(FormName, key.key(), QStringLiteral("<missing>")) != key.value())
            ++lost;
    return lost;
}

struct TwoProcessRounds {
    Measured Alone;
    Measured Together;
    int KeysLost = 0;
    int KeysChecked = 0;
    int Rounds = 0;
};

// Each round, the first saver saves once alone, then both save at once; the times of the two
// kinds are taken in turn, so that a busy spell of the machine hits both alike.
TwoProcessRounds SaveInTwoProcesses(const QString& Path, const QString& ReferenceFolder,
                                    int Rounds) {
    const QStringList names = {"FrmBenchFirst", "FrmBenchSecond"};
    std::vector<std::unique_ptr<QProcess>> savers;
    for (const QString& name : names) {
        auto saver = std::make_unique<QProcess>();
        saver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver->start(QCoreApplication::applicationFilePath(), {"--saver", Path, name});
        if (!saver->waitForStarted(30000) || ReadLine(*saver) != "ready")
            throw std::runtime_error("cannot start a saver");
        savers.push_back(std::move(saver));
    }
    const auto startSave = [](QProcess& saver, int Round) {
        saver.write(QByteArray::number(Round) + '\n');
        saver.waitForBytesWritten(30000);
    };
    TwoProcessRounds result;
    for (int round = 1; round <= Rounds; ++round) {
        startSave(*savers.front(), 2 * round);
        result.Alone.Milliseconds.push_back(ReadLine(*savers.front()).toDouble());

        for (auto& saver : savers)
            startSave(*saver, 2 * round + 1);
        for (auto& saver : savers)
            result.Together.Milliseconds.push_back(ReadLine(*saver).toDouble());
        const TIniFile shared(Path);
        for (const QString& name : names) {
            const QMap<QString, QString> expected =
                SavedAlone(ReferenceFolder, name, 2 * round + 1);
            result.KeysChecked += int(expected.size());
            result.KeysLost += KeysLost(shared, name, expected);
        }
        ++result.Rounds;
    }
    for (auto& saver : savers) {
        saver->closeWriteChannel();
        saver->waitForFinished(30000);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::string(argv[1]) == "--saver") {
        QApplication application(argc, argv);
        return RunSaver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    IsolateEnvironment(home);
    QApplication application(argc, argv);

    const QString folder = home.filePath(".config/Haldrix");
    const QString path = folder + "/Haldrix.ini";
    QDir().mkpath(folder);
    FileWrites files(folder, QFileInfo(path).fileName());
    if (!files.Valid()) {
        std::fprintf(stderr, "inotify is not available\n");
        return 2;
    }

    BenchForm form;
    const auto save = [&] {
        TVarnIniFileVcl ini(form.Name(), path);
        ini.SaveForm(&form, false);
    };
    const auto load = [&] {
        TVarnIniFileVcl ini(form.Name(), path);
        ini.LoadForm(&form, false);
    };
    QByteArray content;
    const auto writeOnce = [&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
            !file.commit())
            throw std::runtime_error("cannot write " + path.toStdString());
    };
    // The main window's boxes change state without loading their cores.
    TFrmMain mainWindow;
    for (TVarnCheckBox* box : mainWindow.Cores)
        box->ClicksDisabled = true;
    const auto saveMainWindow = [&] {
        TVarnIniFileEx ini(mainWindow.Name(), path);
        ini.SaveForm(&mainWindow, false);
    };
    const auto changeMainWindow = [&](int Round) {
        for (TVarnCheckBox* box : mainWindow.Cores)
            box->SetState(Round % 2 ? cbChecked : cbUnchecked);
    };
    form.ChangeAll(0);
    save();
    changeMainWindow(0);
    saveMainWindow();

    // The five run in turn in every round, so that a busy spell of the shared machine hits all
    // of them alike and their ratios hold.
    Measured changed, unchanged, loaded, atomic, mainChanged;
    const auto end = Clock::now() + RoundsBudget;
    for (int round = 1; round <= MaxRounds && Clock::now() < end; ++round) {
        form.ChangeAll(round);
        changed.Add(files, save);
        unchanged.Add(files, save);
        loaded.Add(files, load);
        content = FileContent(path);
        atomic.Add(files, writeOnce);
        changeMainWindow(round);
        mainChanged.Add(files, saveMainWindow);
    }
    const qsizetype keys = TIniFile(path).ReadSection(form.Name()).size();
    // The saves alone that the shared file is checked against are not measured: in memory where
    // there is a tmpfs, they do not wait for the disk.
    const QTemporaryDir alone(QDir("/dev/shm").exists() ? "/dev/shm/haldrix-bench-XXXXXX"
                                                        : home.filePath("alone-XXXXXX"));
    const TwoProcessRounds together = SaveInTwoProcesses(path, alone.path(), TwoProcessRoundCount);

    std::printf("Haldrix settings benchmark: form %s, 50 persisted controls; file of %lld keys, "
                "%lld bytes\n\n",
                qPrintable(form.Name()), static_cast<long long>(keys),
                static_cast<long long>(content.size()));
    std::printf("%-50s %10s %10s    %6s\n", "measure", "median", "worst", "runs");
    PrintTime("save, every control changed", changed);
    PrintTime("save, nothing changed", unchanged);
    PrintTime("load", loaded);
    PrintTime("one atomic write of the file (QSaveFile)", atomic);
    PrintTime("main window save, all 16 core boxes changed", mainChanged);
    PrintTime("saver process: save alone", together.Alone);
    PrintTime("saver processes: save, two at once", together.Together);
    PrintRatio("ratio changed save / one atomic write", changed, atomic);
    PrintRatio("ratio main window save / one atomic write", mainChanged, atomic);
    PrintRatio("ratio save two at once / alone", together.Together, together.Alone);
    PrintRatio("ratio unchanged save / one atomic write", unchanged, atomic);
    PrintWrites("file writes per save, every control changed", changed);
    PrintWrites("file writes per save, nothing changed", unchanged);
    PrintWrites("file writes per load", loaded);
    PrintWrites("file writes per main window save", mainChanged);
    PrintWrites("file writes per atomic write (the count's check)", atomic);
    std::printf("%-50s %10d of %d keys in %d rounds\n", "keys lost, two processes at once",
                together.KeysLost, together.KeysChecked, together.Rounds);
    return together.KeysLost == 0 ? 0 : 1;
}
