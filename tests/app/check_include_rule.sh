#!/usr/bin/env bash
# The include rule, in two parts.
#
# 1. The plain C++ layers name nothing of the desktop (Qt, X11, xcb, FFmpeg)
#    and none of the layers built on it (platform/, windows/, the Qt side of
#    app/ and config/).
# 2. The layers keep their order: a folder includes and links only its own
#    layer and those below it, never one above.
#
#   check_include_rule.sh SOURCE_DIR
set -u
cd "$1" || exit 2
status=0

plain=(base render scene images settings surface resources)
plain_files=(app/commandline.* app/idlemachine.* app/idleoptions.* app/idlepass.* app/instanceguard.* app/lifetime.* app/modes.h)
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/|X11/|xcb/|GL/|libav[a-z]*/|libsw[a-z]*/|platform/|windows/|app/cubesaverapp|config/dialog|config/configdialog)'

found="$(grep -rnE "$pattern" --include='*.h' --include='*.cpp' "${plain[@]}" "${plain_files[@]}" 2>/dev/null)"
if [ -n "$found" ]; then
    echo "plain C++ layers include desktop headers:"
    echo "$found"
    status=1
fi

# The layers from the bottom up; folders on one line are one layer. video/ is
# the decoder plugin, writing packed DIBs: images/ includes its interface
# header and loads it at run time.
layers=(
    "resources"
    "base"
    "render"
    "video"
    "images"
    "settings"
    "surface"
    "scene"
    "platform"
    "windows"
    "config"
    "app tools"
)
declare -A rank
for i in "${!layers[@]}"; do
    for dir in ${layers[$i]}; do rank[$dir]=$i; done
done

# Every folder with sources must have its place in the table.
for dir in */; do
    dir=${dir%/}
    case "$dir" in build* | tests | bench | docs | deps | cmake) continue ;; esac
    if [ -z "${rank[$dir]+x}" ] && [ -n "$(find "$dir" -name '*.cpp' -o -name '*.h' | head -1)" ]; then
        echo "$dir/ has no place in the layer table of $0"
        status=1
    fi
done

# Includes: "folder/..." spelled from the top of the tree.
upward=""
for dir in "${!rank[@]}"; do
    [ -d "$dir" ] || continue
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        target=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/p' <<<"${rest#*:}")
        [ -n "$target" ] && [ -n "${rank[$target]+x}" ] || continue
        if [ "${rank[$target]}" -gt "${rank[$dir]}" ]; then
            upward+="$file:$line includes $target/ (above $dir/)"$'\n'
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' --include='*.h' --include='*.cpp' "$dir")
done

# Links: which folder defines each target, then every target a folder links.
declare -A home
for dir in "${!rank[@]}"; do
    for f in "$dir"/CMakeLists.txt "$dir"/*.cmake; do
        [ -f "$f" ] || continue
        for t in $(sed -nE 's/^[[:space:]]*add_(library|executable)\(([A-Za-z0-9_-]+).*/\2/p' "$f"); do
            home[$t]=$dir
        done
    done
done
for dir in "${!rank[@]}"; do
    for f in "$dir"/CMakeLists.txt "$dir"/*.cmake; do
        [ -f "$f" ] || continue
        # One call per line, however many lines it spans.
        while IFS= read -r call; do
            for word in $(sed -E 's/.*target_link_libraries\(//; s/[()]/ /g' <<<"$call"); do
                target=${home[$word]-}
                [ -n "$target" ] || continue
                if [ "${rank[$target]}" -gt "${rank[$dir]}" ]; then
                    upward+="$f links $word from $target/ (above $dir/)"$'\n'
                fi
            done
        done < <(awk '/target_link_libraries\(/ { on = 1; call = "" }
                      on { call = call " " $0 }
                      on && /\)/ { print call; on = 0 }' "$f")
    done
done

if [ -n "$upward" ]; then
    echo "layers reach upwards:"
    printf '%s' "$upward" | sort
    status=1
fi
[ "$status" = 0 ] && echo "include rule holds for: ${plain[*]} and the plain part of app/; layer order holds"
exit "$status"
