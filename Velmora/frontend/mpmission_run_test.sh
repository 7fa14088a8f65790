#!/usr/bin/env bash
# Two games on this machine play one mission together, each from its own copy of the sample
# install on the loopback adapter, driven by --mp-do and read through --mp-report:
#   mpmission_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: mission (the host Alda chooses Duel and claims hull 1, the client Brisk claims hull 2 and
# is ready; both chat, the host starts, both play Duel with the same platforms where the host's
# engine puts them; the host quits at 40 s and the client is told and quits on its own);
# select (the host chooses the mission on the selection screen opened from the room); leave (the client chats to all through the task bar's dialog and leaves by the mission's end
# command; the host is told); missing (the client's install lacks Duel: box 1555 after the host's
# choice, and no mission).
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" "mpmission_$case"
cd "$dir"
port=$((20000 + RANDOM % 20000))
host_pid= client_pid=

# An install of its own for each game: the instance lock is per install.
make_install() {
  cp -r "$sample" "$1"
  VELMORA_SETTINGS=$PWD/$1.reg "$bin/installsettings" "$PWD/$1" >/dev/null || exit 2
  sed -i 's/^\.SkipMovies .*/.SkipMovies  Yes/; s/^\.AdapterName .*/.AdapterName  "127.0.0.1"/' "$1/halvorine.ini"
}

fail() {
  echo "$1"
  for f in host.txt host.err client.txt client.err; do [ -f "$f" ] && { echo "--- $f"; grep -v '^[0-9.]* [0-9]' "$f" | tail -60; }; done
  for f in host.txt client.txt; do [ -f "$f" ] && { echo "--- rows of $f"; rows "$f" | head -20; }; done
  for p in $host_pid $client_pid; do kill "$p" 2>/dev/null; done
  exit 1
}

# NAME ARGS...: the game of that install in the background, bounded by its frames and by time.
run_game() {
  local name=$1
  shift
  (cd "$name" && VELMORA_SETTINGS=$dir/$name.reg exec timeout 150 "$bin/Velmora" --port $port --frames 60000 --fixed-step 50 \
    --draw-all --mp-report --report 10 --dump-dir D "$@" >../$name.txt 2>../$name.err) &
}

# The hosting game answers queries: asked at most 60 times half a second apart.
await_host() {
  local i
  for i in $(seq 60); do
    "$bin/mppeer" --query 127.0.0.1 --port $port --seconds 1 >query.txt 2>/dev/null
    grep -q '^found ' query.txt && return 0
    kill -0 "$host_pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# Waits for the two games in that order (host or client), each to end with status 0.
await_games() {
  local game pid
  for game in "$@"; do
    pid=$([ "$game" = host ] && echo "$host_pid" || echo "$client_pid")
    wait "$pid" || fail "the $game's status $?"
    [ "$game" = host ] && host_pid= || client_pid=
  done
}

# Distinct colours of a 24-bit screenshot.
colours() { tail -c +55 "$1" | od -An -tx1 -v -w3 | sort -u | wc -l; }

# Report rows "T ID RECORD SIDE X Y ..." of one game, as "T ID RECORD SIDE X Y".
rows() { awk '$1 ~ /^[0-9]+\.[0-9]$/ && NF >= 10 { print $1, $2, $3, $4, $5, $6 }' "$1" | sort -u; }

make_install host
make_install client
[ "$case" = missing ] && rm -f client/scenario/Duel.mp

if [ "$case" = select ]; then
  # The host opens the mission selection from the room, where the missions for two list first,
  # and keeps the first with OK.
  click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }
  { click 26000 80 130; click 29000 700 570; } >host/events.txt
  run_game host -host -name Alda --events events.txt --mp-do "wait-players 2" --mp-do wait-ready --mp-do play \
    --mp-do "at 10" --mp-do quit
else
run_game host -host -name Alda --mp-do "scenario Duel.mp" --mp-do "claim 1" --mp-do "wait-players 2" --mp-do wait-ready \
  --mp-do "chat hello" --mp-do play --mp-do "at 20" --mp-do "chat under way" --mp-do "at 40" --mp-do quit
fi
host_pid=$!
await_host || fail "the host never answered a query on port $port"

case $case in
mission)
  run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do "chat hi" --mp-do wait-lost --mp-do quit
  client_pid=$!
  wait "$host_pid" || fail "the host's status $?"
  host_end=$(date +%s)
  host_pid=
  wait "$client_pid" || fail "the client's status $?"
  client_pid=
  [ $(($(date +%s) - host_end)) -le 20 ] || fail "the client ended more than 20 s after the host"
  for game in host client; do
    for want in 'player 1 0 5 0 65636 "Alda"' 'player 2 1 4 0 131173 "Brisk"' 'state 2' 'mission Duel.mp'; do
      grep -qE "^mp [0-9]+ $want\$" $game.txt || fail "the $game's report lacks: $want"
    done
    for f in screen11 screen15; do
      [ -f "$game/D/$f.bmp" ] || fail "the $game wrote no $f.bmp"
      n=$(colours "$game/D/$f.bmp")
      [ "$n" -gt 20 ] || fail "the $game's $f.bmp is flat ($n colours)"
    done
  done
  for want in 'chat 1 "hello"' 'chat 1 "under way"' 'lost 1' 'box 1432'; do
    grep -qE "^mp [0-9]+ $want\$" client.txt || fail "the client's report lacks: $want"
  done
  grep -qE '^mp [0-9]+ chat 2 "hi"$' host.txt || fail "the host never showed the client's chat"
  # The same four platforms on both machines where the host's engine puts them.
  rows host.txt >host.rows
  rows client.txt >client.rows
  for game in host client; do
    for want in '1 100 0' '2 101 0' '130 130 1' '150 150 2'; do
      grep -q "^[0-9.]* $want " $game.rows || fail "the $game's report has no platform $want"
    done
  done
  compared=$(join <(awk '{ print $1 "_" $2, $5, $6 }' host.rows | sort) <(awk '{ print $1 "_" $2, $5, $6 }' client.rows | sort) |
    awk '{ d = sqrt(($2 - $4) ^ 2 + ($3 - $5) ^ 2); if (d > 100) { print "far", $0, d; bad = 1 } n++ }
         END { print "compared", n; exit bad }') || fail "positions differ: $compared"
  [ "${compared##*compared }" -ge 8 ] || fail "too few rows at equal times: $compared"
  ;;
leave)
  # The client chats through the task bar's dialog and leaves the mission by its end command.
  run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do wait-mission --mp-do "at 10" \
    --mp-do "chat from below" --mp-do "at 15" --mp-do leave --mp-do quit
  client_pid=$!
  await_games client host
  # Each line comes back to its sender through the session; the host is told of the leaving.
  for game in host client; do
    grep -qE '^mp [0-9]+ chat 2 "from below"$' $game.txt || fail "the $game never showed the client's line"
  done
  grep -qE '^mp [0-9]+ do leave$' client.txt || fail "the client never left"
  awk '/^mp [0-9]+ chat 2 "from below"$/ { said = 1 } said && /^mp [0-9]+ box 1659$/ { told = 1 } END { exit !told }' host.txt ||
    fail "the host was never told that the client left"
  ;;
select)
  run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do wait-lost --mp-do quit
  client_pid=$!
  await_games host client
  # The selection's OK chose Duel for both and claimed its first boat for the host.
  for game in host client; do
    for want in 'player 1 0 5 0 65636 "Alda"' 'player 2 1 4 0 131173 "Brisk"' 'mission Duel.mp'; do
      grep -qE "^mp [0-9]+ $want\$" $game.txt || fail "the $game's report lacks: $want"
    done
  done
  [ -f host/D/screen08.bmp ] || fail "the host never showed the mission selection"
  ;;
missing)
  run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do "chat hi" --mp-do wait-lost --mp-do quit
  client_pid=$!
  # The client never claims: the host waits for a ready player until the client has said so.
  for i in $(seq 120); do
    grep -qE '^mp [0-9]+ box 1555$' client.txt 2>/dev/null && break
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.5
  done
  grep -qE '^mp [0-9]+ box 1555$' client.txt || fail "the client never showed box 1555"
  ! grep -qE '^mp [0-9]+ mission ' client.txt || fail "the client started a mission"
  grep -qE '^mp [0-9]+ player 2 1 0 255 0 "Brisk"$' host.txt || fail "the host never listed the client"
  ;;
*) fail "unknown case $case" ;;
esac
for p in $host_pid $client_pid; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
echo "$case: passed"
