// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/FindingWatch.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>
#include <tuple>
#include <vector>

// Memory errors that the kernel's EDAC driver counted since the watch began: of one memory
// controller, and of one of its DIMMs where the driver counts them by DIMM.
struct TEdacError {
    QString Controller; // "mc0"
    QString Dimm;       // its label, else "dimm3"; empty where only the controller counts
    bool Uncorrected = false;
    long long Count = 0; // how many since the last look
};

// The EDAC counters of /sys/devices/system/edac/mc while the memory is under load: a look a
// second while held, nothing while nobody holds it. Counts that were there before the first hold
// are not new.
class TEdacMonitor : public QObject, public TFindingWatch<TEdacError> {
    Q_OBJECT
public:
    explicit TEdacMonitor(QString SysfsRoot = QStringLiteral("/sys"),
                          std::chrono::milliseconds Interval = std::chrono::seconds(1));

    void Hold() override;
    void Release() override;
    void PollNow() override;
    QString Availability() const override;
    bool Watching() const { return FHolders > 0; }

    // The counters as the kernel lists them: of a controller (an empty DIMM) and of each DIMM.
    struct TCounter {
        QString Controller;
        QString Dimm;
        bool Uncorrected = false;
        bool operator<(const TCounter& Other) const {
            return std::tie(Controller, Dimm, Uncorrected) <
                   std::tie(Other.Controller, Other.Dimm, Other.Uncorrected);
        }
    };
    using TCounts = std::map<TCounter, long long>;

private:
    TCounts Read() const;

    QString FRoot;
    TCounts FCounts;
    int FHolders = 0;
    QTimer FTimer;
};

// "memory controller mc0, DIMM CPU0_DIMM_A1: 2 corrected errors".
QString EdacErrorText(const TEdacError& Error);
