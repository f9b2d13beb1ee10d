#!/usr/bin/env bash
# pavocube-render --video, checked with FFmpeg's own tools:
#   video_output_test.sh PAVOCUBE_RENDER CASE
# CASE: frames      the frames of an .mp4, decoded by ffmpeg, are the PNG frames
#                   of the same run within the codec's loss: PSNR above 35 dB at
#                   the default quality against the PNGs in the stream's own
#                   4:2:0 form, and above 32 dB in RGB (the ceiling of 4:2:0 on
#                   these sharp coloured edges is about 35.7); the frame count
#                   and duration are exact
#       containers  .mkv and .webm by the name, --fps, --crf and --quality, odd sizes
#       refused     names, values and folders it cannot use
#       progress    a bar on a terminal, one line otherwise
#       interrupted SIGINT and SIGTERM end the run with a complete video of
#                   the frames so far; a full disk (a file-size limit) leaves
#                   the old file; the old file stays whole while a run writes
set -u
render="$1"
work="$(mktemp -d)"
WORK="$work"
# shellcheck source=../processes.sh
. "$(dirname "$0")/../processes.sh"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
printf '[Cube]\nNumber=3\n[Box]\nNumber=12\n' >"$work/p.ini"
run() { "$render" --ini "$work/p.ini" "$@" >"$work/out" 2>"$work/err"; }
probe() { # file entries...: key=value lines of the first video stream
    ffprobe -v error -count_frames -select_streams v:0 -show_entries "stream=$2" -of default=nw=1 "$1"
}
expect() { # file entry value
    local got
    got="$(probe "$1" "$2")"
    [ "$got" = "$2=$3" ] || fail "$1: $got, not $2=$3"
}

case "$2" in
frames)
    run --size 640x360 --frames 60 --start 1 --format png --out "$work/png" --video "$work/v.mp4" ||
        fail "$(cat "$work/err")"
    expect "$work/v.mp4" codec_name h264
    expect "$work/v.mp4" nb_read_frames 60
    expect "$work/v.mp4" r_frame_rate 200/3
    expect "$work/v.mp4" width 640
    expect "$work/v.mp4" height 360
    duration="$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$work/v.mp4")"
    awk -v d="$duration" 'BEGIN { exit !(d > 0.899 && d < 0.901) }' || fail "lasts $duration s, not 0.9"
    # Frame by frame, in the stream's form and in RGB.
    psnr() { # filter chain for the decoded frames | the PNG frames; prints the average PSNR
        ffmpeg -v info -i "$work/v.mp4" -framerate 200/3 -i "$work/png/frame_%04d.png" \
            -lavfi "[0:v]$1[a];[1:v]$1[b];[a][b]psnr=stats_file=$work/psnr.txt" -f null - 2>"$work/ffmpeg.txt" ||
            fail "ffmpeg could not compare"
        [ "$(wc -l <"$work/psnr.txt")" = 60 ] || fail "$(wc -l <"$work/psnr.txt") frames compared"
        grep -o 'average:[0-9.inf]*' "$work/ffmpeg.txt" | cut -d: -f2
    }
    codec="$(psnr format=yuv420p)"
    picture="$(psnr format=rgb24)"
    echo "PSNR $codec dB (4:2:0), $picture dB (RGB)"
    awk -v p="$codec" 'BEGIN { exit !(p > 35) }' || fail "PSNR $codec dB against the 4:2:0 frames"
    awk -v p="$picture" 'BEGIN { exit !(p > 32) }' || fail "PSNR $picture dB in RGB"
    ;;
containers)
    run --size 160x120 --frames 10 --video "$work/v.webm" || fail "$(cat "$work/err")"
    expect "$work/v.webm" codec_name vp9
    expect "$work/v.webm" nb_read_frames 10
    run --size 160x120 --frames 12 --fps 30 --crf 30 --video "$work/v.mkv" || fail "$(cat "$work/err")"
    expect "$work/v.mkv" codec_name h264
    expect "$work/v.mkv" nb_read_frames 12
    expect "$work/v.mkv" r_frame_rate 30/1
    duration="$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$work/v.mkv")"
    awk -v d="$duration" 'BEGIN { exit !(d > 0.39 && d < 0.41) }' || fail "lasts $duration s, not 0.4"
    # Better quality makes a bigger file; an odd side loses its last column.
    run --size 161x121 --frames 10 --quality 100 --video "$work/best.mp4" || fail "$(cat "$work/err")"
    run --size 161x121 --frames 10 --quality 1 --video "$work/worst.mp4" || fail "$(cat "$work/err")"
    expect "$work/best.mp4" width 160
    expect "$work/best.mp4" height 120
    [ "$(stat -c %s "$work/best.mp4")" -gt "$(stat -c %s "$work/worst.mp4")" ] || fail "--quality changes nothing"
    # 8-bit frames through the palette.
    run --size 160x120 --frames 5 --depth 8 --video "$work/v8.mp4" || fail "$(cat "$work/err")"
    expect "$work/v8.mp4" nb_read_frames 5
    ;;
refused)
    while IFS='|' read -r status args; do
        # shellcheck disable=SC2086
        run --frames 2 $args
        rc=$?
        [ "$rc" = "$status" ] || fail "$args: status $rc, not $status ($(cat "$work/err"))"
        grep -q '^pavocube-render: ' "$work/err" || fail "$args: no reason given"
    done <<ARGS
1|--video $work/a.png
1|--video $work/a.unknownext
1|--video $work/no/such/folder/a.mp4
2|--video $work/a.mp4 --crf 99
2|--video $work/a.mp4 --quality 0
2|--video $work/a.mp4 --fps 0
2|--video $work/a.mp4 --fps x
2|--video $work/a.mp4 -fps
2|--video $work/a.mp4 --frames 0
ARGS
    leftovers="$(find "$work" -name '.*')"
    [ -z "$leftovers" ] || fail "refused runs left $leftovers"
    ;;
interrupted)
    # The temporary files of a run: .NAME.XXXXXX.EXT beside the target.
    temporaries() { find "$work" -name '.old.mp4.*'; }
    writing() { [ -n "$(find "$work" -name '.old.mp4.*' -size +10k)" ]; }
    frames_of() { probe "$1" nb_read_frames | cut -d= -f2; }
    run --size 160x120 --frames 30 --video "$work/old.mp4" || fail "$(cat "$work/err")"
    cp "$work/old.mp4" "$work/before.mp4"
    for signal in INT TERM; do
        "$render" --ini "$work/p.ini" --size 160x120 --frames 1000000 --video "$work/old.mp4" >"$work/out" 2>"$work/err" &
        pid=$!
        STARTED+=("$pid")
        wait_for 20 writing || fail "SIG$signal: no video is being written: $(cat "$work/err")"
        cmp -s "$work/old.mp4" "$work/before.mp4" || fail "the old file changed while the run writes"
        kill -"$signal" "$pid"
        wait "$pid"
        rc=$?
        [ "$rc" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: status $rc: $(cat "$work/err")"
        said="$(grep -o 'after [0-9]* frames; .*old.mp4 has them' "$work/err")" || fail "SIG$signal: $(cat "$work/err")"
        n="$(frames_of "$work/old.mp4")"
        [ "${said#after $n frames}" != "$said" ] && [ "$n" -gt 0 ] ||
            fail "SIG$signal: the video has $n frames: $said"
        [ -z "$(temporaries)" ] || fail "SIG$signal left $(temporaries)"
        cp "$work/old.mp4" "$work/before.mp4"
    done
    # Out of room part way: the old file stays, nothing is left beside it.
    (
        ulimit -f 64
        exec "$render" --ini "$work/p.ini" --size 320x240 --frames 2000 --video "$work/old.mp4" >"$work/out" 2>"$work/err"
    )
    rc=$?
    [ "$rc" = 1 ] || fail "a full disk: status $rc: $(cat "$work/err")"
    grep -q 'old.mp4 is as it was' "$work/err" || fail "a full disk: $(cat "$work/err")"
    cmp -s "$work/old.mp4" "$work/before.mp4" || fail "a full disk changed the old file"
    [ -z "$(temporaries)" ] || fail "a full disk left $(temporaries)"
    ;;
progress)
    run --size 160x120 --frames 20 --video "$work/v.mp4" || fail "$(cat "$work/err")"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "not one line: $(cat "$work/err")"
    grep -q "v.mp4: 20 frames in .* s (.* fps)" "$work/err" || fail "$(cat "$work/err")"
    # On a terminal (script gives one), the bar with frames, rate and time left.
    script -qec "$render --ini $work/p.ini --size 160x120 --frames 200 --video $work/t.mp4 >/dev/null" /dev/null \
        >"$work/tty" || fail "on a terminal: $(cat "$work/tty")"
    grep -q '200/200 frames .* fps .* left' "$work/tty" || fail "no bar: $(cat -v "$work/tty")"
    grep -q 't.mp4: 200 frames in' "$work/tty" || fail "no closing line: $(cat -v "$work/tty")"
    ;;
*) fail "unknown case $2" ;;
esac
echo PASS
