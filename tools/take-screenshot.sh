#!/bin/sh
# Takes docs/frame-two-sessions.png: the frame with COM1 and COM2 open, each connected to a
# simulated box that prints its console, on a virtual X display (Xvfb, xdotool, ImageMagick).
# Run from the repository's top folder after building.
set -eu
top=$(pwd)
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=""
cleanup() {
  # The program first, while its display is still there; then the display and the boxes.
  for p in $(echo $pids | tr ' ' '\n' | tac); do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

box() {   # box NAME TEXT: starts a console box, prints its device path
  "$top/build/kestrel-boxsim" --scenario console --repeat 0 --baud 4800 --timeout 0 \
    --banner '' --text "$2" >"$work/$1.out" 2>/dev/null &
  pids="$pids $!"
  while [ ! -s "$work/$1.out" ]; do sleep 0.1; done
  head -n 1 "$work/$1.out"
}
com1=$(box com1 'KBX-2400 loader 1.40 (Jul  7 2003)\rDRAM:  32 MB\rFlash: 8 MB\rloader: waiting for mode command\r')
com2=$(box com2 'STB main 2.14 ch=112 snr=18.5dB agc=61%\rtuner: locked 1175 MHz 27500 kS/s\r')

cat >"$XDG_CONFIG_HOME/kestrel.ini" <<INI
[Settings]
iCountry=1
WinLeft0=0
WinTop0=0
WinRight0=960
WinBottom0=640
WinLeft1=4
WinTop1=6
WinRight1=620
WinBottom1=380
WinLeft2=300
WinTop2=200
WinRight2=936
WinBottom2=600
[Ports]
Com1=$com1
Com2=$com2
INI

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" &
pids="$pids $!"
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
QT_QPA_PLATFORM=xcb "$top/build/kestrel" &
pids="$pids $!"
frame=""
while [ -z "$frame" ]; do sleep 0.2; frame=$(xdotool search --name '^Kestrel Tester$' | head -n 1 || true); done
xdotool windowfocus --sync "$frame"
for port in 1 2; do
  xdotool key --window "$frame" alt+f
  sleep 0.5
  xdotool key "$port"
  sleep 0.5
done
sleep 3
import -window root -crop 960x640+0+0 +repage "$top/docs/frame-two-sessions.png"
echo "docs/frame-two-sessions.png written"
