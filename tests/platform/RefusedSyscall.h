// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <vector>

// From now on the kernel answers system call `Number` of this process, its threads and its
// children with `Error`: always, or, with an `Argument`, only when that argument holds a bit of
// `Bits`. This stands in for a system without a feature, without a seam in the program; it
// cannot be undone, so a test forks first.
inline bool RefuseSyscall(int Number, int Error, int Argument = -1, std::uint32_t Bits = 0) {
    const auto load = [](std::size_t offset) {
        return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, std::uint32_t(offset));
    };
    const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_filter refuse =
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(Error) & SECCOMP_RET_DATA));
    std::vector<sock_filter> program{load(offsetof(seccomp_data, nr))};
    if (Argument < 0) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(Number), 0, 1));
    } else {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(Number), 0, 3));
        // The low half of the argument, on a little-endian machine.
        program.push_back(load(offsetof(seccomp_data, args) + std::size_t(Argument) * 8));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, Bits, 0, 1));
    }
    program.push_back(refuse);
    program.push_back(allow);
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
