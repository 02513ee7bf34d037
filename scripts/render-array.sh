#!/usr/bin/env bash
# One capture as a Slurm array job, one task a range of frames: task I draws
# frames I*PER to I*PER+PER-1 (the last task what is left) into DIR, a folder
# every node reaches at the same path. Any further argument goes to
# noisesphere (--shaders, --size, --time, --fps).
#
#   sbatch --array=0-11 scripts/render-array.sh DIR FRAMES PER [noisesphere options...]
#
# 6000 frames in tasks of 500 are --array=0-11. Every task draws with
# --resume, only the frames of its range that are missing or not whole: a
# task that failed is submitted again the same way, alone (--array=4) or
# with the whole array, and finishes what it left. The program is
# `noisesphere` on the node's PATH, or the one NOISESPHERE names.
#SBATCH --job-name=noisesphere
#SBATCH --output=noisesphere-%A_%a.out
set -euo pipefail

if [ $# -lt 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-N $0 DIR FRAMES PER [noisesphere options...]" >&2
  exit 2
fi
dir=$1 frames=$2 per=$3
shift 3
first=$((SLURM_ARRAY_TASK_ID * per))
last=$((first + per - 1))
[ "$last" -lt "$frames" ] || last=$((frames - 1))
if [ "$first" -gt "$last" ]; then
  echo "task $SLURM_ARRAY_TASK_ID: no frames (frames $first on, of $frames)"
  exit 0
fi
echo "task $SLURM_ARRAY_TASK_ID on $(hostname): frames $first-$last of $frames"
exec "${NOISESPHERE:-noisesphere}" --capture "$dir" --frames "$frames" --frame-range "$first-$last" \
  --resume --headless "$@"
