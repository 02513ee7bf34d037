#!/usr/bin/env bash
# The render farms of docs/render-jobs.md, tested for real: installs GNU
# parallel, OpenSSH's server, Slurm and munge, builds the program and runs
# the tests labelled farm (tests/farm): one capture by GNU parallel over
# three ssh hosts made as network namespaces, a part killed and retried
# (--retries) or run again (--resume-failed), and one as a Slurm array job
# on a one-node cluster the test starts, a task killed and submitted again.
# Each test starts and ends its own namespaces, sshd, munged, slurmctld and
# slurmd, from private configurations in a folder of its own, and uses none
# of the machine's services. Needs root, for the network namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh tests farm
scripts/build.sh --target noisesphere
ctest --preset farm
