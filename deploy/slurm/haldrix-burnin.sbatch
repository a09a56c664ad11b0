#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Haldrix stability test of every core of one node, as a Slurm job of its own on a drained
# node: `sbatch deploy/slurm/haldrix-burnin.sbatch`. Options after the script's name replace
# the test's own (`--budget 45m --rounds 1`). The report lands in
# $HALDRIX_REPORTS/<host>.json (by default ~/haldrix-reports/), for `haldrix --summarize`.
# Exit status 1 fails the job: a core computed a wrong result or raised a machine check; drain
# the node. 4 fails it too: the test ended before every core was tested (a stop, a core short of
# its processor, a report that could not be written), so run it again.
#SBATCH --job-name=haldrix-burnin
#SBATCH --nodes=1
#SBATCH --exclusive
#SBATCH --time=01:00:00
#SBATCH --output=haldrix-%N-%j.log
set -u
reports=${HALDRIX_REPORTS:-$HOME/haldrix-reports}
mkdir -p "$reports" || exit 3
[ $# -gt 0 ] || set -- --budget 45m --rounds 1
# One task with every CPU of the node: a step's default is one CPU, and Haldrix tests the CPUs
# it may run on.
srun --ntasks=1 --cpus-per-task="$SLURM_CPUS_ON_NODE" \
    haldrix --cycle "$@" --report "$reports/$(hostname).json"
