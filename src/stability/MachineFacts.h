// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a report tells of the machine beside its host and kernel, each as read or "n/a" with the
// reason: the processor's model and microcode from `ProcRoot`/cpuinfo, and its PPIN from
// `SysfsRoot`/devices/system/cpu/cpu0/topology/ppin (Linux 6.2 on, readable by root only).
struct TMachineFacts {
    QString Processor;
    QString Microcode;
    QString Ppin;
};

TMachineFacts ReadMachineFacts(const QString& ProcRoot = QStringLiteral("/proc"),
                               const QString& SysfsRoot = QStringLiteral("/sys"));
