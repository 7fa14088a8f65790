#!/usr/bin/env bash
# Two games on this machine play one mission together, each from its own copy of the sample
# install on the loopback adapter, driven by --mp-do and read through --mp-report:
#   mpmission_run_test.sh BIN_DIR SAMPLE_DIR CASE
# CASE: mission (the host Alda chooses Duel and claims hull 1, the client Brisk claims hull 2 and
# is ready; both chat, the host starts, both play Duel; the client dives and turns its boat; both
# hold the same platforms at the same places, depths, courses and speeds, with the sea floor under
# both boats; the host quits at 40 s and the client is told and quits on its own); menu (the host
# hosts from the main menu, the client joins with -join: the rooms name the same connection, and
# both boats have the sea floor under their keels);
# select (the host chooses the mission on the selection screen opened from the room); fight (each
# player fires a torpedo at the other's boat: both machines list both torpedoes from their launch
# at the same places and speeds, both hit, both leave every list, and the debrief names them, as
# a one-player game runs the same captain's shot); leave (the
# client chats to all through the task bar's dialog and leaves by the mission's end command; the
# host is told); missing (the client's install lacks Duel: box 1555 after the host's choice, and
# no mission); the client's mission ends with the host's word at 20 s and unloads, its reports
# stop there though it runs on, its debrief shows and scores the goal the host's fired: hostend
# (the host ends the mission by its end command), endat (the host's --end-mission 20), hostquit
# (the host's game quits), removed (the client leaves by its end command and the host removes it).
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" "mpmission_$case"
cd "$dir"
# Below the ephemeral ports (32768 up) that every peer's own socket is given.
port=$((20000 + RANDOM % 12768))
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

# The game's under-keel read-out on its task bar: the sea floor is under its boat, hundreds of
# feet down, at every report of its mission from 10 s on.
check_keel() {
  awk '$1 == "taskbar" && $2 >= 10 { n++; if ($6 + 0 < 100) bad = 1 } END { exit !(n >= 2 && !bad) }' $1.txt ||
    fail "the $1's boat has no sea floor under its keel: $(grep '^taskbar ' $1.txt | tr '\n' ' ')"
}

# The client Brisk joins, claims hull 2, is ready and plays until the host ends the session; both
# games end with status 0.
join_to_the_end() {
  run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do wait-lost --mp-do quit
  client_pid=$!
  await_games host client
}

# Waits, at most two minutes, for a line "mp F WANT" in the game's report.
await_report() {
  local i
  for i in $(seq 240); do
    grep -qE "^mp [0-9]+ $2\$" $1.txt 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}

# Ends the game that still runs as its window's close would (SIGTERM); it ends with status 0.
stop_game() {
  local pid
  pid=$([ "$1" = host ] && echo "$host_pid" || echo "$client_pid")
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  await_games "$1"
}

# Both games' reports hold each line given (a pattern after "mp F ").
both_report() {
  local game want
  for game in host client; do
    for want in "$@"; do
      grep -qE "^mp [0-9]+ $want\$" $game.txt || fail "the $game's report lacks: $want"
    done
  done
}

# A click at MS: move, press and release at (X, Y).
click() { printf '%s\n' "$1 move $2 $3" "$(($1 + 50)) down $2 $3" "$(($1 + 100)) up $2 $3"; }

# Distinct colours of a 24-bit screenshot.
colours() { tail -c +55 "$1" | od -An -tx1 -v -w3 | sort -u | wc -l; }

# Report rows "T ID RECORD SIDE X Y Z COURSE KNOTS "NAME"" of one game, without the name.
rows() { awk '$1 ~ /^[0-9]+\.[0-9]$/ && NF >= 10 { print $1, $2, $3, $4, $5, $6, $7, $8, $9 }' "$1" | sort -u; }

# Every platform of both games at each report time both printed: the same platforms, each within
# 25 m, 1 m deep, 2 degrees and half a knot of the other machine's. Prints the count compared.
same_platforms() {
  keyed() { awk '{ print $1 "_" $2, $5, $6, $7, $8, $9 }' "$1" | sort; }
  keys() { awk '{ print $1 "_" $2 }' "$1" | sort; }
  join <(keyed "$1") <(keyed "$2") |
    awk -v only="$(comm -3 <(keys "$1") <(keys "$2") | tr -d '\t' | tr '\n' ' ')" '
      function abs(v) { return v < 0 ? -v : v }
      {
        n++
        dc = abs($5 - $10); if (dc > 180) dc = 360 - dc
        if (sqrt(($2 - $7) ^ 2 + ($3 - $8) ^ 2) > 25 || abs($4 - $9) > 1 || dc > 2 || abs($6 - $11) > 0.5) { print "differs", $0; bad = 1 }
        split($1, key, "_"); times[key[1]] = 1
      }
      END {
        # A platform one machine lists at a time both reported.
        m = split(only, listed, " ")
        for (i = 1; i <= m; ++i) { split(listed[i], key, "_"); if (key[1] in times) { print "only one lists", listed[i]; bad = 1 } }
        print "compared", n
        exit bad
      }'
}

# A torpedo from tube 1 at the other boat, as the target display's crew designates it, in
# Duel's first minute. It leaves the tube 13 s after the order: by then the client's solution has
# come, however late the host's contacts reach it (up to 30 s seen).
fire=(--combat-log --crew firecontrol,100 --select 28,9090,14198,2 --press 29,9090,14103,0 --order 30,563617708,0)

# Rows of platform ID in a report file, from the first report after its launch: "T X Y Z COURSE
# KNOTS".
weapon_rows() { awk -v id="$2" '$1 ~ /^[0-9]+\.[0-9]$/ && NF >= 10 && $2 == id { print $1, $5, $6, $7, $8, $9 }' "$1" | sort -un; }

# Two files of weapon rows hold the same times, each place within 1 m, depth within 1 m, course
# within 1 degree and speed within half a knot. The hit reaches the client a moment after the host
# removes the weapon, so one machine may list one report more than the other, after the last
# report both hold.
same_runs() {
  join <(sort "$1") <(sort "$2") | awk -v n1="$(wc -l <"$1")" -v n2="$(wc -l <"$2")" \
      -v last1="$(sort -n "$1" | tail -1 | cut -d' ' -f1)" -v last2="$(sort -n "$2" | tail -1 | cut -d' ' -f1)" '
    function abs(v) { return v < 0 ? -v : v }
    { n++; if ($1 + 0 > t) t = $1 + 0; dc = abs($5 - $10); if (dc > 180) dc = 360 - dc
      if (sqrt(($2 - $7) ^ 2 + ($3 - $8) ^ 2) > 1 || abs($4 - $9) > 1 || dc > 1 || abs($6 - $11) > 0.5) { print "differs", $0; bad = 1 } }
    END { lo = n1 < n2 ? n1 : n2; hi = n1 < n2 ? n2 : n1
          if (n != lo || hi - lo > 1 || (hi > lo && (n1 < n2 ? last2 : last1) + 0 <= t)) {
            print "reported at different times:", n1, n2, "rows, " n " in common"; bad = 1 }
          print "compared", n; exit bad }'
}

make_install host
make_install client
[ "$case" = missing ] && rm -f client/scenario/Duel.mp

if [ "$case" = menu ]; then
  { click 22000 600 230; click 24000 700 570; click 26000 700 570; echo "28000 text 127.0.0.1"; echo "28500 key Return"
    click 30000 100 185; click 31000 320 88; echo "31500 text Harbour"; click 32500 700 570; } >host/events.txt
  sed -i "s/^\.PlayerName .*/.PlayerName  \"Alda\"/; s/^\.TCPPort .*/.TCPPort  \"$port\"/; s/^\.TCPDirectQuery .*/.TCPDirectQuery  Yes/" \
    host/halvorine.ini
  run_game host --events events.txt --mp-do "scenario Duel.mp" --mp-do "claim 1" --mp-do "wait-players 2" --mp-do wait-ready \
    --mp-do play --mp-do "at 30" --mp-do quit
elif [ "$case" = select ]; then
  # The host opens the mission selection from the room, where the missions for two list first,
  # and keeps the first with OK.
  { click 26000 80 130; click 29000 700 570; } >host/events.txt
  run_game host -host -name Alda --events events.txt --mp-do "wait-players 2" --mp-do wait-ready --mp-do play \
    --mp-do "at 10" --mp-do quit
elif [ "$case" = hostend ] || [ "$case" = endat ] || [ "$case" = hostquit ] || [ "$case" = removed ]; then
  ending=()
  case $case in
  hostend) ending=(--mp-do "at 20" --mp-do leave) ;;
  endat) ending=(--end-mission 20) ;;
  hostquit) ending=(--mp-do "at 20" --mp-do quit) ;;
  esac
  run_game host -host -name Alda --mp-do "scenario Duel.mp" --mp-do "claim 1" --mp-do "wait-players 2" --mp-do wait-ready \
    --mp-do play "${ending[@]}"
elif [ "$case" = fight ]; then
  run_game host -host -name Alda "${fire[@]}" --mp-do "scenario Duel.mp" --mp-do "claim 1" --mp-do "wait-players 2" \
    --mp-do wait-ready --mp-do play --mp-do "at 160" --mp-do quit
else
run_game host -host -name Alda --mp-do "scenario Duel.mp" --mp-do "claim 1" --mp-do "wait-players 2" --mp-do wait-ready \
  --mp-do "chat hello" --mp-do play --mp-do "at 20" --mp-do "chat under way" --mp-do "at 40" --mp-do quit
fi
host_pid=$!
await_host || fail "the host never answered a query on port $port"

case $case in
mission)
  # The client orders its boat down to 250 ft and round to 090 at 15 s.
  run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do "chat hi" --mp-do wait-lost --mp-do quit \
    --order 15,7400,250 --order 15,7200,90
  client_pid=$!
  wait "$host_pid" || fail "the host's status $?"
  host_end=$(date +%s)
  host_pid=
  wait "$client_pid" || fail "the client's status $?"
  client_pid=
  # The client hears of the end as the session tells it, however slow the machine.
  [ $(($(date +%s) - host_end)) -le 60 ] || fail "the client ended more than 60 s after the host"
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
  # The same four platforms on both machines, each where the other machine has it, from the
  # first report after the start (at 0 s the client may not have heard of the host's yet).
  rows host.txt | awk '$1 != "0.0"' >host.rows
  rows client.txt | awk '$1 != "0.0"' >client.rows
  for game in host client; do
    for want in '1 100 0' '2 101 0' '130 130 1' '150 150 2'; do
      grep -q "^[0-9.]* $want " $game.rows || fail "the $game's report has no platform $want"
    done
  done
  compared=$(same_platforms host.rows client.rows) || fail "the machines differ: $compared"
  [ "${compared##*compared }" -ge 12 ] || fail "too few rows at equal times: $compared"
  # The client's boat did dive and turn, as both machines have it.
  for game in host client; do
    awk '$1 == "10.0" && $2 == 2 { z = $7 } $1 == "30.0" && $2 == 2 { dz = z - $7; c = $8 }
         END { exit !(dz > 2 && c > 15 && c < 160) }' $game.rows || fail "the $game never saw Brisk's boat dive and turn"
  done
  check_keel host
  check_keel client
  ;;
fight)
  run_game client -join 127.0.0.1 -name Brisk "${fire[@]}" --mp-do "claim 2" --mp-do ready --mp-do wait-lost --mp-do quit
  client_pid=$!
  await_games host client
  # Each machine launched its own torpedo; the host's id and the client's.
  hid=$(awk '$1 == "launch" { print $3; exit }' host.txt)
  cid=$(awk '$1 == "launch" { print $3; exit }' client.txt)
  [ -n "$hid" ] && [ -n "$cid" ] && [ "$hid" != "$cid" ] || fail "no torpedo from each player: host '$hid', client '$cid'"
  for id in $hid $cid; do
    for game in host client; do
      weapon_rows $game.txt $id >$game.$id
      # Listed from its launch to its hit, running at the weapon's speed, not the boat's 5 kn.
      [ "$(wc -l <$game.$id)" -ge 5 ] || fail "the $game lists torpedo $id at $(wc -l <$game.$id) reports"
      awk '$6 > 40 { fast = 1 } END { exit !fast }' $game.$id || fail "torpedo $id never ran on the $game: $(tr '\n' ' ' <$game.$id)"
      # It hits, and leaves the list.
      removed=$(awk -v id=$id '$1 == "removed" && $3 == id { print $2; exit }' $game.txt)
      [ -n "$removed" ] || fail "torpedo $id never left the $game's list"
      awk -v t="$removed" '$1 > t + 0 { exit 1 }' $game.$id || fail "the $game lists torpedo $id after its hit at $removed"
    done
    out=$(same_runs host.$id client.$id) || fail "torpedo $id runs differently on the machines: $out"
  done
  # The same hits on both machines: each boat damaged by the other's torpedo.
  for game in host client; do
    grep -qE "^damage [0-9.]+ 2 100 $hid 1\$" $game.txt || fail "the $game never had the host's torpedo hit Sable"
    grep -qE "^damage [0-9.]+ 1 100 $cid 2\$" $game.txt || fail "the $game never had the client's torpedo hit Haldor"
  done
  # The client's debrief, when the host has gone, names the weapon that sank each player's boat.
  [ -f client/debrief.txt ] || fail "the client wrote no debrief"
  for boat in Haldor Sable; do
    grep -q "Sunk by the $boat with a Vel-53 torpedo\.$" client/debrief.txt ||
      fail "the client's debrief does not name $boat's torpedo: $(grep 'Sunk by' client/debrief.txt)"
  done
  # Alone, the same captains' shots run as they did in the fight, up to the hit.
  for hull in 1 2; do
    id=$([ $hull = 1 ] && echo $hid || echo $cid) game=$([ $hull = 1 ] && echo host || echo client)
    (cd host && VELMORA_SETTINGS=$dir/host.reg timeout -k 5 120 "$bin/Velmora" --mission Duel.mp --hull $hull --frames 3200 --fixed-step 50 \
      --report 10 "${fire[@]}" >../alone$hull.txt 2>../alone$hull.err) || fail "the game alone with hull $hull: status $?"
    aid=$(awk '$1 == "launch" { print $3; exit }' alone$hull.txt)
    weapon_rows alone$hull.txt "$aid" >alone$hull.rows
    awk -v t="$(awk -v id=$id '$1 == "removed" && $3 == id { print $2; exit }' $game.txt)" '$1 < t + 0' $game.$id >fight$hull.rows
    awk -v t="$(tail -1 fight$hull.rows | cut -d' ' -f1)" '$1 <= t + 0' alone$hull.rows >alone$hull.cut
    # Up to speed and until the seeker turns it, each runs the same course at the same speed.
    out=$(join <(tail -n +3 fight$hull.rows | head -n -1) <(tail -n +3 alone$hull.cut) | awk '
      function abs(v) { return v < 0 ? -v : v }
      { n++; dc = abs($5 - $10); if (dc > 180) dc = 360 - dc
        if (dc > 1 || abs($6 - $11) > 0.5) { print "differs", $0; bad = 1 } }
      END { if (n < 3) { print "only", n, "rows in common"; bad = 1 } exit bad }') || fail "hull $hull's torpedo runs otherwise alone: $out"
  done
  ;;
menu)
  # Alda hosted from the main menu: Multiplayer, OK, the connection list's OK, the host address
  # asked (127.0.0.1 and Return), Host, a title and OK into the room; there the session goes on
  # by its actions.
  join_to_the_end
  both_report 'room "TCP/IP"' 'state 2' 'mission Duel.mp'
  check_keel host
  check_keel client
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
  join_to_the_end
  # The selection's OK chose Duel for both and claimed its first boat for the host.
  both_report 'player 1 0 5 0 65636 "Alda"' 'player 2 1 4 0 131173 "Brisk"' 'mission Duel.mp'
  [ -f host/D/screen08.bmp ] || fail "the host never showed the mission selection"
  ;;
hostend | endat | hostquit | removed)
  # Brisk plays until its mission ends, and runs on 20 s after.
  case $case in
  hostend | endat)
    run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do wait-lost --mp-do quit
    end='state 3' ;;
  hostquit)
    run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready
    end='box 1432' ;;
  removed)
    run_game client -join 127.0.0.1 -name Brisk --mp-do "claim 2" --mp-do ready --mp-do wait-mission --mp-do "at 20" --mp-do leave
    end='box 1431' ;;
  esac
  client_pid=$!
  await_report client "$end" || fail "the client never showed: $end"
  sleep 20
  [ $case = hostquit ] && await_games host
  stop_game host
  stop_game client
  # The host's time of the end: its own report of it, or the client's leave.
  grep -qE "^mp [0-9]+ state 2\$" client.txt || fail "the client's mission never started"
  last=$(rows client.txt | awk '{ print $1 }' | sort -n | tail -1)
  awk -v t="$last" 'BEGIN { exit !(t + 0 >= 10 && t + 0 <= 20) }' ||
    fail "the client's mission reported to ${last:-nothing} s, not up to its end at 20 s"
  [ -f client/D/screen07.bmp ] || fail "the client never showed its debrief"
  [ -f client/debrief.txt ] || fail "the client wrote no debrief"
  # Brenn found on the host, so on both machines alike, at the same time with the same value.
  hgoal=$(grep -m1 '^goal 1 fired ' host.txt)
  [ -n "$hgoal" ] || fail "the host's goal never fired"
  [ "$(grep -m1 '^goal 1 fired ' client.txt)" = "$hgoal" ] ||
    fail "the client's goal: '$(grep -m1 '^goal 1 fired ' client.txt)', the host's: '$hgoal'"
  grep -q 'Brenn found,Achieved' client/debrief.txt || fail "the client's debrief: $(grep 'Brenn found' client/debrief.txt)"
  if [ $case = hostend ] || [ $case = endat ]; then
    grep -qE "^mp [0-9]+ state 3\$" host.txt || fail "the host never told its players the mission ended"
    [ -f host/D/screen07.bmp ] || fail "the host never showed its debrief"
    [ "$(grep 'Brenn found' host/debrief.txt)" = "$(grep 'Brenn found' client/debrief.txt)" ] ||
      fail "the debriefs differ: host '$(grep 'Brenn found' host/debrief.txt)', client '$(grep 'Brenn found' client/debrief.txt)'"
  fi
  [ $case = removed ] && { grep -qE '^mp [0-9]+ box 1659$' host.txt || fail "the host was never told that the client left"; }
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
