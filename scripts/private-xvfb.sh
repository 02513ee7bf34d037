# shellcheck shell=bash
# Sourced by the scripts that draw without a desktop: starts an Xvfb of its
# own and exports DISPLAY pointing at it for the rest of the script. The
# server and the folder it keeps its display number in go when the script
# exits: the EXIT trap set here first runs the EXIT trap the caller set
# before sourcing this (with the script's exit status in $?), then stops the
# server. A caller that sets its EXIT trap later calls private_xvfb_stop from
# it. Everything it keeps is named private_xvfb_*.
#
#   source scripts/private-xvfb.sh SCREEN (1024x768x24, say)
#
# SCREEN is always given: a file sourced without arguments sees the caller's.

private_xvfb_stop() {
  local private_xvfb_status=$?
  set +e  # everything here runs, whatever fails on the way
  if [ -n "$private_xvfb_caller_exit" ]; then
    (exit "$private_xvfb_status")
    eval "$private_xvfb_caller_exit"
  fi
  if [ -n "$private_xvfb_pid" ]; then
    kill "$private_xvfb_pid" 2>/dev/null
    wait "$private_xvfb_pid" 2>/dev/null  # gone, its display free, once the script has ended
  fi
  [ -z "$private_xvfb_dir" ] || rm -rf "$private_xvfb_dir"
  private_xvfb_pid='' private_xvfb_dir='' private_xvfb_caller_exit=''
  return "$private_xvfb_status"
}

# private_xvfb_start SCREEN CALLER_TRAP: CALLER_TRAP is what `trap -p EXIT`
# printed in the caller's shell.
private_xvfb_start() {
  if ! [[ $1 =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
    echo "private-xvfb.sh: expected a screen as WIDTHxHEIGHTxDEPTH, not '$1'" >&2
    return 1
  fi
  if [ -n "${private_xvfb_pid:-}" ]; then
    echo "private-xvfb.sh: this script already has its private Xvfb" >&2
    return 1
  fi
  # `trap -p EXIT` prints "trap -- 'COMMAND' EXIT", quoted for the shell.
  private_xvfb_caller_exit=
  [ -z "$2" ] || { eval "set -- \"\$1\" ${2}" && private_xvfb_caller_exit=$4; }
  private_xvfb_pid=
  private_xvfb_dir=$(mktemp -d)
  trap private_xvfb_stop EXIT

  # Xvfb picks a free display and writes its number to the file on fd 3.
  local numberfile=$private_xvfb_dir/displayfd
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 3>"$numberfile" &
  private_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$numberfile" ] && break
    kill -0 "$private_xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$numberfile" ] || { echo "Xvfb did not start" >&2; return 1; }
  local number
  number=$(head -n1 "$numberfile")
  export DISPLAY=":$number"
}

private_xvfb_start "${1-}" "$(trap -p EXIT)"
