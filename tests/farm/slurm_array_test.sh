#!/usr/bin/env bash
# One capture as a Slurm array job, scripts/render-array.sh as
# docs/render-jobs.md shows it, on a single-node cluster the test starts: one
# task killed mid-way fails, the same script submitted again for that task
# finishes it, and the folder holds the same files as one run, the killed
# task's whole frames kept.
#
#   bash tests/farm/slurm_array_test.sh NOISESPHERE
#
# munged, slurmctld and slurmd run as root from a private slurm.conf, with
# their key, spool, state and logs in the test's folder, in a network
# namespace of the test's own, on its loopback: nothing reaches them but the
# test, and their ports cannot meet another program's. The namespace also
# has an address of its own (10.213.8.1, on a veth pair whose both ends stay
# inside), since Slurm resolves 127.0.0.1 with AI_ADDRCONFIG, which finds no
# IPv4 address where there is only loopback; nothing is sent to it. The
# daemons share the machine's file system, as a cluster's nodes share a
# folder.
# shellcheck source=tests/farm/farm.sh
source "$(dirname "$0")/farm.sh"
started=$SECONDS
root=$(cd "$(dirname "$0")/../.." && pwd)

# --- munge and a one-node cluster --------------------------------------------

ns=${farm_prefix}slurm
ip netns add "$ns"
ip -n "$ns" link set lo up
ip -n "$ns" link add farm0 type veth peer name farm1
ip -n "$ns" addr add 10.213.8.1/24 dev farm0
ip -n "$ns" link set farm0 up
ip -n "$ns" link set farm1 up
# Only the network is entered: slurmd reads the machine's /sys/fs/cgroup to
# start, though the plugins set below use no cgroup.
in_ns() { nsenter --net="/run/netns/$ns" "$@"; }

# munged wants its key private and its socket's folder open to all.
chmod 0755 "$farm_tmp"
mkdir -m 0700 "$farm_tmp/munge"
mkdir -m 0755 "$farm_tmp/socket" "$farm_tmp/spool" "$farm_tmp/state" "$farm_tmp/jobs"
mungekey --create --keyfile="$farm_tmp/munge/key"
nsenter --net="/run/netns/$ns" munged --foreground --socket="$farm_tmp/socket/munge" --key-file="$farm_tmp/munge/key" \
  --pid-file="$farm_tmp/munge/pid" --seed-file="$farm_tmp/munge/seed" \
  --log-file="$farm_tmp/log/munged" >>"$farm_tmp/log/munged" 2>&1 &
farm_pids+=($!)
farm_until 20 test -S "$farm_tmp/socket/munge" || farm_fail "munged did not start"

host=$(hostname -s)
export SLURM_CONF=$farm_tmp/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=farm
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$farm_tmp/socket/munge
CredType=cred/munge
StateSaveLocation=$farm_tmp/state
SlurmdSpoolDir=$farm_tmp/spool
SlurmctldPidFile=$farm_tmp/slurmctld.pid
SlurmdPidFile=$farm_tmp/slurmd.pid
SlurmctldLogFile=$farm_tmp/log/slurmctld
SlurmdLogFile=$farm_tmp/log/slurmd
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
MailProg=/bin/true
NodeName=farm1 NodeHostname=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=render Nodes=farm1 Default=YES MaxTime=INFINITE State=UP
EOF
nsenter --net="/run/netns/$ns" slurmctld -D -i -f "$SLURM_CONF" >>"$farm_tmp/log/slurmctld" 2>&1 &
farm_pids+=($!)
nsenter --net="/run/netns/$ns" slurmd -D -N farm1 -f "$SLURM_CONF" >>"$farm_tmp/log/slurmd" 2>&1 &
farm_pids+=($!)
node_idle() { [ "$(in_ns sinfo -h -n farm1 -o %t 2>/dev/null)" = idle ]; }
farm_until 60 node_idle || farm_fail "the node never came up idle"
echo "munge and Slurm up, one node of 2 CPUs, in $((SECONDS - started)) s"

# --- the capture -------------------------------------------------------------

farm_capture_once "$farm_tmp/one-run"
out=$farm_tmp/frames
export NOISESPHERE=$farm_bin

# submit ARRAY: the array job of docs/render-jobs.md, 120 frames in tasks of
# 20; prints the job's id.
submit() {
  in_ns sbatch --parsable --array="$1" --chdir="$farm_tmp/jobs" "$root/scripts/render-array.sh" \
    "$out" "$farm_frames" 20 --shaders "$farm_data" --size "$farm_size"
}
finished() { [ -z "$(in_ns squeue -h -j "$1" 2>/dev/null)" ]; }
# Each task of job $1 as "TASK STATE EXITCODE".
tasks() {
  in_ns scontrol -o show job "$1" |
    sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\) .*ExitCode=\([0-9:]*\) .*/\1 \2 \3/p' | sort -n
}

capture_started=$SECONDS
job=$(submit 0-5)
farm_kill_midway "$out" 40 59
farm_until 90 finished "$job" || farm_fail "job $job did not end"
echo "job $job's tasks (task, state, exit code):"
tasks "$job" | sed 's/^/  /'
[ "$(tasks "$job" | grep -c ' COMPLETED 0:0$')" -eq 5 ] || farm_fail "the other five tasks did not complete"
tasks "$job" | grep -q '^2 FAILED ' || farm_fail "the killed task 2 is not FAILED"
[ "$(farm_frames_in "$out" 40 59)" -lt 20 ] || farm_fail "the killed task's frames are all there"
echo "task 2's output: $(tr '\n' ' ' <"$farm_tmp/jobs/noisesphere-${job}_2.out")"

rerun=$(submit 2)
farm_until 60 finished "$rerun" || farm_fail "job $rerun did not end"
echo "job $rerun, task 2 again: $(tasks "$rerun")"
tasks "$rerun" | grep -q '^2 COMPLETED 0:0$' || farm_fail "task 2 submitted again did not complete"
echo "capture as an array job, one task killed and submitted again, in $((SECONDS - capture_started)) s"

farm_sweep "$out"
farm_same_as "$out" "$farm_tmp/one-run"
farm_untouched "$out"
echo "passed in $((SECONDS - started)) s"
