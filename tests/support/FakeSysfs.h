// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Processors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A throw-away tree shaped like /sys or /, for hardware that this machine does not have.
class FakeSysfs {
public:
    QString Root() const { return FFolder.path(); }

    void Write(const QString& Path, const QByteArray& Content) { Put(Path, Content, {}); }
    // For a file that grows while it is read, as the kernel log does.
    void Append(const QString& Path, const QByteArray& Content) {
        Put(Path, Content, QIODevice::Append);
    }
    void MakeFolder(const QString& Path) { ASSERT_TRUE(QDir().mkpath(FFolder.filePath(Path))); }

    // A cpufreq policy of 800 MHz to 3.6 GHz that a run may step, on each CPU of this machine.
    void AddSteppablePolicies(const QByteArray& Governor = "schedutil") {
        for (const int cpu : Processors::CpuIds()) {
            const QString folder = QStringLiteral("devices/system/cpu/cpu%1/cpufreq/").arg(cpu);
            Write(folder + "cpuinfo_min_freq", "800000\n");
            Write(folder + "cpuinfo_max_freq", "3600000\n");
            Write(folder + "scaling_min_freq", "800000\n");
            Write(folder + "scaling_max_freq", "3600000\n");
            Write(folder + "scaling_governor", Governor + '\n');
        }
    }

    void AddCpu(int Cpu, int Package, int Core, long long KHz) {
        const QString cpu = QStringLiteral("devices/system/cpu/cpu%1/").arg(Cpu);
        Write(cpu + "topology/physical_package_id", QByteArray::number(Package) + '\n');
        Write(cpu + "topology/core_id", QByteArray::number(Core) + '\n');
        if (KHz >= 0)
            Write(cpu + "cpufreq/scaling_cur_freq", QByteArray::number(KHz) + '\n');
    }
    // A sensor chip with (label, millidegrees) inputs; an empty label writes no label file.
    void AddChip(int Index, const QByteArray& Name,
                 const std::vector<std::pair<QByteArray, long long>>& Inputs) {
        const QString chip = QStringLiteral("class/hwmon/hwmon%1/").arg(Index);
        Write(chip + "name", Name + '\n');
        for (size_t i = 0; i < Inputs.size(); ++i) {
            const QString input = chip + QStringLiteral("temp%1_").arg(i + 1);
            Write(input + "input", QByteArray::number(Inputs[i].second) + '\n');
            if (!Inputs[i].first.isEmpty())
                Write(input + "label", Inputs[i].first + '\n');
        }
    }

private:
    void Put(const QString& Path, const QByteArray& Content, QIODevice::OpenMode Mode) {
        const QString full = FFolder.filePath(Path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | Mode));
        ASSERT_EQ(file.write(Content), Content.size());
    }

    QTemporaryDir FFolder;
};
