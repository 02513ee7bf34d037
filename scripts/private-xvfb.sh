# Sourced by the scripts that draw without a desktop: starts a private Xvfb,
# sets `xvfb` to its pid and points DISPLAY at it. Needs a folder in `work`,
# and leaves stopping the server to the caller's EXIT trap.
#
#   start_private_xvfb [screen, default 1024x768x24]
start_private_xvfb() {
  exec 3<> "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
  [ -s "$work/displayfd" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/displayfd")"
}
