#!/usr/bin/env bash
# The include rule: the plain C++ layers name nothing of the desktop (Qt,
# X11, xcb, FFmpeg) and none of the layers built on it (platform/, windows/,
# the Qt side of app/ and config/).
#   check_include_rule.sh SOURCE_DIR
set -u
cd "$1" || exit 2

plain=(base render scene images settings surface resources)
plain_files=(app/commandline.* app/idlepass.* app/instanceguard.* app/lifetime.*)
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/|X11/|xcb/|GL/|libav[a-z]*/|libsw[a-z]*/|platform/|windows/|app/cubesaverapp|config/dialog)'

found="$(grep -rnE "$pattern" --include='*.h' --include='*.cpp' "${plain[@]}" "${plain_files[@]}" 2>/dev/null)"
if [ -n "$found" ]; then
    echo "plain C++ layers include desktop headers:"
    echo "$found"
    exit 1
fi
echo "include rule holds for: ${plain[*]} and the plain part of app/"
