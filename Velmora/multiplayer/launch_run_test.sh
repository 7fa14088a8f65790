#!/usr/bin/env bash
# The game started into a session from outside its screens, on 127.0.0.1 only, with mppeer as
# the other player: host (-host: mppeer joins), join (-join: mppeer hosts) and gclaunched (the
# matchmaking file in the root: the game hosts the match; the launcher's hand-over answers 19) and
# chat and chatjoin (-host and -join driven by --mp-do, reported by --mp-report) and flood (a
# player floods the hosting game).
#   launch_run_test.sh BIN_DIR SAMPLE_DIR CASE
set -u
bin=$1 sample=$2 case=$3
source "$(dirname "$0")/../../tools/test-install.sh" "$bin" "$sample" "launch_$case"
fresh_install
sed -i 's/^\.AdapterName .*/.AdapterName  "127.0.0.1"/' "$dir/install/halvorine.ini"
cd "$dir"
# Below the ephemeral ports (32768 up) that every peer's own socket is given.
port=$((20000 + RANDOM % 12768))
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

# mppeer hosting in the background: waits (at most 30 s) until it says so.
await_peer_host() {
  local i
  for i in $(seq 60); do
    grep -q '^hosting ' peer.txt 2>/dev/null && return 0
    kill -0 "$peer_pid" 2>/dev/null || return 1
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
  printf 'wait-players 2\nchat hello from Brisk\nquit\n' >script.txt
  "$bin/mppeer" --join 127.0.0.1 --name Brisk --port $port --seconds 20 --script script.txt >peer.txt 2>/dev/null ||
    fail "mppeer status $?"
  for want in 'connected 1' 'local 2' 'player 1 0 5 255 0 "Alda"' 'player 2 1 0 255 0 "Brisk"'; do
    grep -qxF "$want" peer.txt || fail "mppeer lacks: $want"
  done
  ;;
join)
  printf 'wait-players 2\nleave\nquit\n' >script.txt
  "$bin/mppeer" --host --name Alda --adapter 127.0.0.1 --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null &
  peer_pid=$!
  await_peer_host || fail "mppeer never hosted"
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
  # other player answers, and the game quits once it has the answer. The report has both
  # players, both lines and the actions.
  run_game -host -name Alda --port $port --frames 6000 --mp-report --mp-do "wait-players 2" --mp-do "chat hello" \
    --mp-do "wait-chat hi" --mp-do quit
  await_host || fail "the game never answered a query on port $port"
  # A busy machine loads the game for seconds after it hosts: the other player joins once the
  # room is up, as a line said before it would find no room to show it.
  for i in $(seq 60); do
    grep -qE '^mp [0-9]+ window 1244$' game.txt && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.5
  done
  printf 'wait-players 2\nwait-chat hello\nchat hi\nwait-lost\nquit\n' >script.txt
  "$bin/mppeer" --join 127.0.0.1 --name Brisk --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null ||
    fail "mppeer status $?"
  wait "$game_pid" || fail "the game's status $?"
  game_pid=
  grep -qxF 'chat 1 "hello"' peer.txt || fail "the other player never heard the game's chat"
  for want in 'mp [0-9]+ room "TCP/IP"' 'mp [0-9]+ players 2' 'mp [0-9]+ player 1 0 [0-9]+ [0-9]+ 0 "Alda"' 'mp [0-9]+ player 2 1 [0-9]+ [0-9]+ 0 "Brisk"' \
    'mp [0-9]+ do wait-players 2' 'mp [0-9]+ do chat hello' 'mp [0-9]+ chat 1 "hello"' 'mp [0-9]+ chat 2 "hi"'; do
    grep -qE "^$want\$" game.txt || fail "the report lacks: $want"
  done
  ;;
chatjoin)
  # The joining game driven by its actions: it answers the host, waits for the host to end the
  # session, and quits on its own with status 0; the report has the loss and the box telling it.
  # The game loads for some seconds after it joined before its room opens.
  printf 'wait-players 2\nwait-chat hi\nleave\nquit\n' >script.txt
  "$bin/mppeer" --host --name Alda --adapter 127.0.0.1 --port $port --seconds 40 --script script.txt >peer.txt 2>/dev/null &
  peer_pid=$!
  await_peer_host || fail "mppeer never hosted"
  run_game -join 127.0.0.1 -name Brisk --port $port --frames 3000 --mp-report --mp-do "wait-players 2" --mp-do "chat hi" \
    --mp-do wait-lost --mp-do quit
  wait $peer_pid || fail "mppeer status $?"
  wait "$game_pid" || fail "the game's status $?"
  game_pid=
  grep -qxF 'chat 2 "hi"' peer.txt || fail "the host never heard the game's chat"
  for want in 'mp [0-9]+ window 1244' 'mp [0-9]+ room "TCP/IP"' 'mp [0-9]+ lost 1' 'mp [0-9]+ box 1432' 'mp [0-9]+ do wait-lost' \
    'mp [0-9]+ do quit'; do
    grep -qE "^$want\$" game.txt || fail "the report lacks: $want"
  done
  ! grep -q '^frames 3000 ' game.txt || fail "the game ran to its last frame"
  ;;
flood)
  # A player floods the hosting game with 30,000 chat lines while another plays on: the game
  # keeps its session (the flooder let go, reason 5, or every line taken), hears the other
  # player after the flood and answers it.
  run_game -host -name Alda --port $port --frames 20000 --mp-report --mp-do "wait-players 3" \
    --mp-do "wait-chat after the flood" --mp-do "chat still hosting" --mp-do "wait-chat heard you" --mp-do quit
  await_host || fail "the game never answered a query on port $port"
  printf 'wait-players 3\nwait-file flood.done\nchat after the flood\nwait-chat still hosting\nchat heard you\nwait-lost\nquit\n' >brisk.txt
  "$bin/mppeer" --join 127.0.0.1 --name Brisk --port $port --seconds 60 --script brisk.txt >peer.txt 2>&1 &
  brisk_pid=$!
  for i in $(seq 60); do
    grep -q '^connected ' peer.txt && break
    sleep 0.5
  done
  grep -q '^local 2$' peer.txt || fail "Brisk never joined as player 2"
  # One chat record in a packet of the link: head (kind 1, 92 bytes, from 2 to all), then the record.
  line=01005c0002000000000000005c00d00000000000020000$(printf '00666c6f6f64%0150d' 0)
  printf 'wait-players 3\nflood 30000 %s\nchat done flooding\nwait-lost\nquit\n' "$line" >flood.txt
  "$bin/mppeer" --join 127.0.0.1 --name Flood --port $port --seconds 60 --script flood.txt >flood.out 2>&1 &
  flood_pid=$!
  # The flood ends one way or the other: the flooder let go, or its last line shown.
  for i in $(seq 120); do
    grep -qE '^(dropped|lost) ' flood.out && break
    grep -qE '^mp [0-9]+ chat 3 "done flooding"$' game.txt && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.5
  done
  echo "flood over after $((i / 2)) s: $(grep -E '^(dropped|lost) ' flood.out | tr '\n' ' ')"
  touch flood.done
  wait "$brisk_pid" || fail "Brisk's status $?"
  wait "$game_pid" || fail "the game's status $?"
  game_pid=
  kill "$flood_pid" 2>/dev/null
  wait "$flood_pid" 2>/dev/null
  ! grep -qE '^mp [0-9]+ lost ' game.txt || fail "the game lost its session"
  grep -qE '^mp [0-9]+ chat 2 "after the flood"$' game.txt || fail "the game never heard Brisk after the flood"
  grep -qxF 'chat 1 "still hosting"' peer.txt || fail "Brisk never heard the game after the flood"
  if grep -qxF 'dropped 5' flood.out; then
    grep -qE '^mp [0-9]+ players 2$' game.txt || fail "the flooder was let go but stays listed"
  else
    grep -qE '^mp [0-9]+ chat 3 "done flooding"$' game.txt || fail "the flood neither ended nor was taken"
  fi
  ;;
*) echo "unknown case $case"; exit 2 ;;
esac
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
echo "$case: passed"
