#!/usr/bin/env bash
# The game started into a session from outside its screens, on 127.0.0.1 only, with mppeer as
# the other player: host (-host: mppeer joins), join (-join: mppeer hosts) and gclaunched (the
# matchmaking file in the root: the game hosts the match; the launcher's hand-over answers 19) and
# chat and chatjoin (-host and -join driven by --mp-do, reported by --mp-report).
#   launch_run_test.sh BIN_DIR SAMPLE_DIR CASE
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" "launch_$case"
fresh_install
sed -i 's/^\.AdapterName .*/.AdapterName  "127.0.0.1"/' "$dir/install/halvorine.ini"
cd "$dir"
port=$((20000 + RANDOM % 20000))
game_pid=

fail() {
  echo "$1"
  for f in game.txt game.err peer.txt; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  exit 1
}

# The game hosting: queried until it answers, at most 40 times half a second apart.
await_host() {
  local i
  for i in $(seq 40); do
    "$bin/mppeer" --query 127.0.0.1 --port $port --seconds 2 >query.txt 2>/dev/null
    grep -q '^found ' query.txt && return 0
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# Every frame drawn: the other player talks by the wall clock, and undrawn frames would end the
# game's 1500 before it has asked.
run_game() {
  (cd install && exec "$bin/Velmora" --fixed-step 50 --draw-all "$@" >../game.txt 2>../game.err) &
  game_pid=$!
}

case $case in
host)
  run_game -host -name Alda --port $port --frames 1500
  await_host || fail "the game never answered a query on port $port"
  grep -q '^found "Alda" N 1 8 .* 1 "Alda"$' query.txt || fail "query: $(cat query.txt)"
  printf 'wait-players 2\nchat hello from Brisk\nsleep 300\nquit\n' >script.txt
  "$bin/mppeer" --join 127.0.0.1 --name Brisk --port $port --seconds 20 --script script.txt >peer.txt 2>/dev/null ||
    fail "mppeer status $?"
  for want in 'connected 1' 'local 2' 'player 1 0 5 255 0 "Alda"' 'player 2 1 0 255 0 "Brisk"'; do
    grep -qxF "$want" peer.txt || fail "mppeer lacks: $want"
  done
  ;;
join)
  printf 'wait-players 2\nsleep 500\nleave\nsleep 300\nquit\n' >script.txt
  "$bin/mppeer" --host --name Alda --adapter 127.0.0.1 --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null &
  peer_pid=$!
  sleep 0.5
  run_game -join 127.0.0.1 -name Brisk --port $port --frames 1500
  wait $peer_pid || fail "mppeer status $?"
  grep -qxF 'player 2 1 0 255 0 "Brisk"' peer.txt || fail "the game never joined"
  grep -q '^\.TCPDirectQueryAddress  "127.0.0.1"' install/halvorine.ini || fail "the join address is not kept"
  ;;
gclaunched)
  cat >install/Halvorine.xml <<'XML'
<MATCH><HOST where="local"><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST>
<CLIENT_COUNT>4</CLIENT_COUNT></MATCH>
XML
  run_game -gclaunched --port $port --frames 1500
  await_host || fail "the launched game never hosted on port $port"
  grep -q '^found "Matchup Game" N 1 4 .* 1 "Corvo"$' query.txt || fail "query: $(cat query.txt)"
  reply=$("$bin/kickapp" QUOREL 1 --data x --timeout 5000 2>&1)
  [ "${reply#reply 19}" != "$reply" ] || fail "kickapp: $reply"
  grep -q '^\.PlayerName  "Corvo"' install/halvorine.ini || fail "the match's name is not the player's"
  ;;
chat)
  # The hosting game driven by its actions: it waits for the other player and greets it; the
  # other player answers, and its session ends with the game's last frame. The report has both
  # players, both lines and the action.
  run_game -host -name Alda --port $port --frames 1500 --mp-report --mp-do "wait-players 2" --mp-do "chat hello"
  await_host || fail "the game never answered a query on port $port"
  # A busy machine loads the game for seconds after it hosts: the other player joins once the
  # room is up, as a line said before it would find no room to show it.
  for i in $(seq 60); do
    grep -qE '^mp [0-9]+ window 1244$' game.txt && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.5
  done
  printf 'wait-players 2\nsleep 2000\nchat hi\nwait-lost\nquit\n' >script.txt
  "$bin/mppeer" --join 127.0.0.1 --name Brisk --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null ||
    fail "mppeer status $?"
  wait "$game_pid" || fail "the game's status $?"
  game_pid=
  grep -qxF 'chat 1 "hello"' peer.txt || fail "the other player never heard the game's chat"
  for want in 'mp [0-9]+ players 2' 'mp [0-9]+ player 1 0 [0-9]+ [0-9]+ 0 "Alda"' 'mp [0-9]+ player 2 1 [0-9]+ [0-9]+ 0 "Brisk"' \
    'mp [0-9]+ do wait-players 2' 'mp [0-9]+ do chat hello' 'mp [0-9]+ chat 1 "hello"' 'mp [0-9]+ chat 2 "hi"'; do
    grep -qE "^$want\$" game.txt || fail "the report lacks: $want"
  done
  ;;
chatjoin)
  # The joining game driven by its actions: it answers the host, waits for the host to end the
  # session, and quits on its own with status 0; the report has the loss and the box telling it.
  # The game loads for some seconds after it joined before its room opens.
  printf 'wait-players 2\nsleep 8000\nleave\nsleep 300\nquit\n' >script.txt
  "$bin/mppeer" --host --name Alda --adapter 127.0.0.1 --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null &
  peer_pid=$!
  sleep 0.5
  run_game -join 127.0.0.1 -name Brisk --port $port --frames 3000 --mp-report --mp-do "wait-players 2" --mp-do "chat hi" \
    --mp-do wait-lost --mp-do quit
  wait $peer_pid || fail "mppeer status $?"
  wait "$game_pid" || fail "the game's status $?"
  game_pid=
  grep -qxF 'chat 2 "hi"' peer.txt || fail "the host never heard the game's chat"
  for want in 'mp [0-9]+ window 1244' 'mp [0-9]+ lost 1' 'mp [0-9]+ box 1432' 'mp [0-9]+ do wait-lost' 'mp [0-9]+ do quit'; do
    grep -qE "^$want\$" game.txt || fail "the report lacks: $want"
  done
  ! grep -q '^frames 3000 ' game.txt || fail "the game ran to its last frame"
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
echo "$case: passed"
