#!/usr/bin/env bash
# One capture spread by GNU parallel over three hosts reached by ssh, as
# docs/render-jobs.md has it, with one part killed mid-way:
#
#   bash tests/farm/parallel_hosts_test.sh NOISESPHERE retries
#       parallel's --retries runs the killed part again, on another host
#   bash tests/farm/parallel_hosts_test.sh NOISESPHERE resume-failed
#       parallel gives the part up (status 1); the same command again with
#       --resume-failed runs that part alone
#
# Either way the folder ends with the same files as one run, and the frames
# the killed part had written are kept (the parts run with --resume).
#
# The hosts are network namespaces, each with its own sshd on its own
# address (10.213.7.11 to .13) on a bridge in a fourth namespace, the
# client's, where parallel and ssh run. The addresses exist only inside
# those namespaces, which have no link to anything else: nothing is sent
# outside them. The namespaces share the machine's file system, so the
# capture folder is at the same path on every host, as a farm's share is
# (each sshd has a private /run of its own, where it keeps /run/sshd).
# Login is by a key the test makes, for root, against a private
# known_hosts holding the hosts' keys (StrictHostKeyChecking yes).
# shellcheck source=tests/farm/farm.sh
source "$(dirname "$0")/farm.sh"
mode=${2:?usage: $0 NOISESPHERE retries|resume-failed}
case $mode in retries | resume-failed) ;; *) farm_fail "unknown mode $mode" ;; esac
started=$SECONDS

# --- three hosts and a client ------------------------------------------------

client=${farm_prefix}client
hosts=(10.213.7.11 10.213.7.12 10.213.7.13)
ssh-keygen -q -t ed25519 -N '' -C noisesphere-farm-user -f "$farm_tmp/userkey"
cp "$farm_tmp/userkey.pub" "$farm_tmp/authorized_keys"
: >"$farm_tmp/known_hosts"

ip netns add "$client"
ip -n "$client" link set lo up
ip -n "$client" link add farm0 type bridge
ip -n "$client" addr add 10.213.7.1/24 dev farm0
ip -n "$client" link set farm0 up

for i in 1 2 3; do
  ns=${farm_prefix}host$i addr=${hosts[i - 1]}
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip -n "$client" link add "host$i" type veth peer name eth0 netns "$ns"
  ip -n "$client" link set "host$i" master farm0 up
  ip -n "$ns" addr add "$addr/24" dev eth0
  ip -n "$ns" link set eth0 up

  ssh-keygen -q -t ed25519 -N '' -C "noisesphere-farm-host$i" -f "$farm_tmp/hostkey$i"
  echo "$addr $(cat "$farm_tmp/hostkey$i.pub")" >>"$farm_tmp/known_hosts"
  cat >"$farm_tmp/sshd_config$i" <<EOF
ListenAddress $addr:22
HostKey $farm_tmp/hostkey$i
PidFile none
AuthorizedKeysFile $farm_tmp/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
MaxStartups 50
EOF
  # sshd wants /run/sshd: a private /run, in a mount namespace of its own.
  # shellcheck disable=SC2016 # $1 is the inner shell's
  ip netns exec "$ns" unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=0755 farm-run /run && mkdir -m 0755 /run/sshd && exec /usr/sbin/sshd -D -e -f "$1"' \
    sh "$farm_tmp/sshd_config$i" >"$farm_tmp/log/sshd-host$i" 2>&1 &
  farm_pids+=($!)
done

cat >"$farm_tmp/ssh_config" <<EOF
Host *
  User root
  IdentityFile $farm_tmp/userkey
  IdentitiesOnly yes
  UserKnownHostsFile $farm_tmp/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
EOF
in_client() { ip netns exec "$client" env HOME="$farm_tmp/home" "$@"; }
mkdir "$farm_tmp/home"
[ -z "$(ip -n "$client" route show default)" ] || farm_fail "the client's namespace has a default route"
for addr in "${hosts[@]}"; do
  farm_until 20 in_client ssh -F "$farm_tmp/ssh_config" "$addr" true 2>/dev/null ||
    farm_fail "no ssh login to $addr"
done
echo "three hosts up, each with its sshd, in $((SECONDS - started)) s"

# --- the capture -------------------------------------------------------------

farm_capture_once "$farm_tmp/one-run"
out=$farm_tmp/frames joblog=$farm_tmp/capture.joblog
ranges=()
for ((first = 0; first < farm_frames; first += 20)); do ranges+=("$first-$((first + 19))"); done

# The recipe, two parts a host at a time; the shader cache stays off there
# too (--env).
render() {
  in_client parallel --ssh "ssh -F $farm_tmp/ssh_config" \
    --sshlogin "2/${hosts[0]},2/${hosts[1]},2/${hosts[2]}" --joblog "$joblog" "$@" \
    --env MESA_SHADER_CACHE_DISABLE \
    "$farm_bin" --shaders "$farm_data" --capture "$out" --frames "$farm_frames" --size "$farm_size" \
    --headless --resume --frame-range '{}' ::: "${ranges[@]}"
}
# Seq, host and exit status of the joblog's lines for the part 40-59.
attempts() { awk -F'\t' '$9 ~ /--frame-range 40-59$/ { print $1, $2, $7 }' "$joblog"; }

capture_started=$SECONDS
status=0
if [ "$mode" = retries ]; then
  render --retries 3 &
  job=$!
  farm_kill_midway "$out" 40 59
  wait "$job" || status=$?
  [ "$status" -eq 0 ] || farm_fail "parallel ended with status $status; the killed part was to be retried"
  # The joblog keeps a retried job's last run only; that the killed part's
  # frames are all there in the end is what shows it ran again.
  echo "the part 40-59 in the joblog (seq, host, exit status): $(attempts)"
  [ "$(attempts | awk '{ print $3 }')" = 0 ] || farm_fail "the killed part's retry did not end well"
else
  render &
  job=$!
  farm_kill_midway "$out" 40 59
  wait "$job" || status=$?
  [ "$status" -eq 1 ] || farm_fail "parallel ended with status $status, not 1 for one failed part"
  [ "$(farm_frames_in "$out" 40 59)" -lt 20 ] || farm_fail "the part 40-59 is whole though it failed"
  echo "parallel gave the killed part up: status $status, $(farm_frames_in "$out" 40 59) of its 20 frames there;" \
    "its joblog line (seq, host, exit status): $(attempts)"
  lines=$(wc -l <"$joblog")
  render --resume-failed || farm_fail "the run with --resume-failed ended with status $?"
  echo "the run with --resume-failed added to the joblog:"
  tail -n +"$((lines + 1))" "$joblog" | cut -f 1,2,7,9 | sed 's/^/  /'
  [ "$(wc -l <"$joblog")" -eq $((lines + 1)) ] || farm_fail "--resume-failed ran more than the failed part"
  [ "$(attempts | tail -n 1 | awk '{ print $3 }')" -eq 0 ] || farm_fail "the failed part failed again"
fi
echo "capture over three hosts, one part killed, in $((SECONDS - capture_started)) s"

farm_sweep "$out"
farm_same_as "$out" "$farm_tmp/one-run"
farm_untouched "$out"
echo "passed in $((SECONDS - started)) s"
