#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a one-node Slurm cluster on this machine (munged, slurmctld and slurmd on free
# localhost ports, everything in a throw-away folder, CPUs bound to job steps as clusters bind
# them) and submits the README's batch script, deploy/slurm/haldrix-burnin.sbatch, twice with
# sbatch --wait: a short run of every core must end the job with 0 and leave its report with
# every CPU of the node tested, a drilled run must fail the job with 1 and its report must name
# the drilled core. The README must show the script as it is. Every daemon is stopped on the way
# out. Exit status 77 (skipped) without
# Slurm and munge, or where the cluster cannot start here.
#   slurm_test.sh <source folder> <the built haldrix executable>
set -euo pipefail
source=$(realpath "$1")
built=$(realpath "$2")
for tool in slurmctld slurmd sbatch sinfo munged mungekey; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (slurm-wlm, munge)"; exit 77; }
done
work=$(mktemp -d)
# munged wants every folder above its socket open to all.
chmod 755 "$work"
daemons=()
cleanup() {
    local pid
    for pid in "${daemons[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${daemons[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/log/*.log "$work"/submit/*.log; do
        echo "--- $log" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}
skip() {
    echo "SKIP: $*"
    exit 77
}

script=$source/deploy/slurm/haldrix-burnin.sbatch
# The README shows the script as it is, less its comments.
python3 - "$source/README.md" "$script" <<'PY' || fail "the README's copy of $script differs from it"
import sys
readme, script = (open(path).read() for path in sys.argv[1:])
lines = [line for line in script.splitlines()
         if line.strip() and (not line.lstrip().startswith("#") or line.startswith(("#!", "#SBATCH")))]
sys.exit(0 if "\n".join("    " + line for line in lines) + "\n" in readme else 1)
PY

mkdir -p "$work/key" "$work/run" "$work/log" "$work/state" "$work/spool" "$work/home" "$work/submit"
chmod 700 "$work/key"
mungekey --create --keyfile="$work/key/munge.key" || skip "mungekey cannot make a key"
munged --foreground --key-file="$work/key/munge.key" --socket="$work/run/munge.socket" \
    --pid-file="$work/run/munged.pid" --log-file="$work/log/munged.log" \
    --seed-file="$work/key/munged.seed" >"$work/log/munged.out" 2>&1 &
daemons+=("$!")

read -r controller_port node_port < <(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])')
host=$(hostname -s)
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=haldrixtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/run/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=burnin Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

for _ in $(seq 1 10); do
    [ -S "$work/run/munge.socket" ] && break
    sleep 1
done
[ -S "$work/run/munge.socket" ] || skip "munged did not start: $(tail -n 3 "$work/log/munged.log")"
slurmctld -D -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
daemons+=("$!")
slurmd -D -f "$SLURM_CONF" >"$work/log/slurmd.out" 2>&1 &
daemons+=("$!")
state=
for _ in $(seq 1 60); do
    state=$(sinfo -h -o %t 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 1
done
[ "$state" = idle ] || skip "the node did not come up (state '$state'): $(tail -n 3 "$work/log/slurmd.log")"

# The job runs the program found on its PATH, as a node with the package installed would; its
# environment is the submitter's.
mkdir "$work/bin"
ln -s "$built" "$work/bin/haldrix"
export PATH="$work/bin:$PATH" HOME=$work/home XDG_STATE_HOME=$work/home/state
unset DISPLAY WAYLAND_DISPLAY HALDRIX_REPORTS
report=$HOME/haldrix-reports/$(hostname).json
cores_of() {
    python3 -c 'import json, sys
report = json.load(open(sys.argv[1]))
print(" ".join("%d:%s" % (c["core"], c["result"]) for c in report["cores"]))' "$1"
}

cd "$work/submit"
status=0
timeout 300 sbatch --wait --quiet "$script" --kind int --seconds 1 --rounds 1 || status=$?
[ "$status" = 0 ] || fail "the passing job ended with $status: $(cat haldrix-*.log 2>/dev/null)"
log=$(ls haldrix-"$host"-*.log) || fail "the job wrote no haldrix-<node>-<job>.log"
grep -q "^Testing cores " "$log" || fail "the job's log has no run: $(cat "$log")"
[ -s "$report" ] || fail "no report at $report"
cores=$(cores_of "$report")
read -r -a rows <<<"$cores"
[ "${#rows[@]}" = "$(nproc)" ] || fail "the job tested ${#rows[@]} of the node's $(nproc) CPUs: $cores"
[[ " $cores" != *:failed* ]] || fail "a core failed in the passing job: $cores"
rm -f "$report" haldrix-*.log

status=0
timeout 300 sbatch --wait --quiet "$script" --kind int --seconds 1 --rounds 1 --cores 1,2 \
    --drill-error 1 || status=$?
[ "$status" = 1 ] || fail "the drilled job ended with $status, not 1"
[ -s "$report" ] || fail "the drilled job left no report at $report"
cores=$(cores_of "$report")
[[ "$cores" == "1:failed 2:"* ]] || fail "the drilled job's report reads: $cores"
echo "ok: the batch script passed every CPU of the node ($(nproc)) and failed the drilled core"
