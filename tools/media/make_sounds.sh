#!/usr/bin/env bash
# Makes the program's eleven sounds: short tones from sox and a voice from espeak-ng, shaped
# (filtered, compressed, faded) into small 22.05 kHz mono WAVE files. The output is committed;
# run this only to change a sound.
#   tools/media/make_sounds.sh [OUTPUT_FOLDER]   (default resources/media/sounds)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-resources/media/sounds}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=22050
format=(-r "$rate" -c 1 -b 16)

# speak NAME "TEXT" [espeak options]: a clear, slightly warm voice.
speak() {
  local name=$1 text=$2; shift 2
  espeak-ng -v en-gb+f3 -s 160 -p 48 -a 160 "$@" -w "$work/$name.raw.wav" "$text"
  sox "$work/$name.raw.wav" "${format[@]}" "$work/$name.wav" \
    silence 1 0.02 0.3% reverse silence 1 0.02 0.3% reverse pad 0 0.15 gain -4 highpass 120 lowpass 7000 compand 0.02,0.2 6:-60,-60,-30,-12,0,-6 -8 -90 0.02 \
    reverb 12 50 40 gain -n -3
}

# tone NAME SECONDS SYNTH...: a synthesised effect, normalised.
tone() {
  local name=$1 seconds=$2; shift 2
  sox -n "${format[@]}" "$work/$name.wav" synth "$seconds" "$@" gain -n -6
}

# join OUTPUT INPUT...: inputs one after the other, faded in and out, peaks at -1 dB.
join() {
  local target=$1; shift
  local inputs=()
  for i in "$@"; do inputs+=("$work/$i.wav"); done
  sox "${inputs[@]}" "${format[@]}" "$target" fade t 0.01 -0 0.08 gain -n -1
}

# Chimes: two or three pure notes with a soft attack and a ringing tail.
tone chime_up 0.5 sine 660 sine 990 fade q 0.01 0.5 0.45 remix 1,2 
tone chime_down 0.6 sine 880 sine 587 fade q 0.01 0.6 0.55 remix 1,2
tone chord 1.0 pluck C4 pluck E4 pluck G4 pluck C5 remix 1-4
tone alarm 0.9 square 880 square 660 : synth 0.9 sine amod 6 tremolo 6 90 remix 1,2
tone blip 0.09 sine 1320 fade q 0.005 0.09 0.05
tone gap 0.06 sine 0 vol 0
tone pop 0.18 sine 400-1200 fade q 0.005 0.18 0.12
tone sweep 0.6 sine 200-2400 sine 300-3600 fade q 0.05 0.6 0.25 remix 1,2 tremolo 30 40
tone short_alarm 0.45 square 988 fade q 0.01 0.45 0.1 tremolo 12 70

speak start "Scan started."
speak found "Warning! A virus was found."
speak clean "No virus found. Your system is clean."
speak ready "Scan complete."
speak updating "Downloading updates. Please wait."
speak hello "Hello!"
speak welcome "Kestrelon Antivirus."
speak thanks "Thank you for using Kestrelon."

join "$out/wave_103_zoom_in.wav" sweep
join "$out/wave_110_scan_start.wav" chime_up start
join "$out/wave_111_virus_found.wav" alarm found
join "$out/wave_112_no_virus.wav" chime_up clean
join "$out/wave_113_scan_ready.wav" chime_down ready
join "$out/wave_114_updating.wav" chime_up updating
join "$out/wave_115_assistant.wav" pop hello
join "$out/wave_117_splash.wav" chord welcome
join "$out/wave_200_virus_dialog.wav" short_alarm
join "$out/wave_201_packed_file.wav" blip gap blip
join "$out/wave_202_thank_you.wav" chime_down thanks
ls -l "$out"
