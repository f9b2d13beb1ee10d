// The profile's keys and what they mean.
#include "settings/profilekeys.h"

namespace {

// Describes the profile's keys as plain data for documentation; nothing here reads a setting or
// enforces a limit. Ranges and defaults in the sentences are therefore copies, to be changed
// together with the code that holds them: "10 to 86400, default 300" for Idle After repeats
// kIdleAfterRange and the initial value of IdleSettings::after. The first row alone uses through,
// standing for the six keys Image1 to Image6.
constexpr ProfileKey kKeys[] = {
    {"Cube", "Image1", "Image6", "Picture or video file for each face; empty: the built-in logo."},
    {"Cube", "Folder", nullptr, "A picture folder: the faces no Image key fixes show its pictures."},
    {"Cube", "Fit", nullptr,
     "1: pictures that are not square are cropped to fill the face; 0 (the default): shown whole with grey "
     "bands."},
    {"Cube", "FixedFace", nullptr, "Non-zero: face 1 is fixed and the dialog edits faces 2 to 6."},
    {"Cube", "Number", nullptr,
     "Picture cubes, 1 to 16; 0 (the default): never configured, the dialog runs the speed test first."},
    {"Cube", "Size", nullptr, "Cube edge length, default 1.25."},
    {"Cube", "Speed", nullptr, "Cube speed, default 1.0."},
    {"Box", "Number", nullptr, "Small boxes, default 6."},
    {"Box", "Size", nullptr, "Box size, default 0.3."},
    {"Box", "Speed", nullptr, "Box speed, default 1.0."},
    {"Box", "Spacing", nullptr, "Spacing between boxes, default 0.5."},
    {"General", "Transparency", nullptr, "Non-zero: see-through boxes and faces."},
    {"General", "Smooth", nullptr,
     "1 (the default): faces drawn smaller than their pictures show them smoothly; 0: one texel a pixel."},
    {"General", "Win31UseDeep", nullptr,
     "1: the last-resort in-memory surface draws in the screen's depth, not in 256 colours."},
    {"General", "ReportSpeed", nullptr,
     "Non-zero: the saver reports its frame rate when it closes: a test run to the dialog, in a box; under "
     "/s "
     "as frames=N ms=M fps=F on standard error."},
    {"General", "FpsLimit", nullptr,
     "Frames a second the animated wallpaper (--wallpaper) draws at most, 1 to 240, default 30."},
    {"General", "584912", nullptr, "Non-zero: video files may be face pictures."},
    {"General", "Threads", nullptr,
     "Frames drawn in horizontal bands over threads: 0 (the default) as many as a 15 ms frame needs, at most "
     "half the cores; 1 one thread; n that many bands."},
    {"Idle", "After", nullptr,
     "pavocube --idle: seconds without input before the saver starts, 10 to 86400, default 300."},
    {"Idle", "LockAfter", nullptr,
     "pavocube --idle: seconds the saver shows before the lock command runs; 0 (the default): never."},
    {"Idle", "LockCommand", nullptr, "pavocube --idle: the lock command, default loginctl lock-session."},
};

} // namespace

// The span views a constant array with static storage, so it stays valid for the whole run and its
// length follows the rows. That length is not the number of keys, since a row with through set
// covers several.
std::span<const ProfileKey> ProfileKeyTable() {
    return kKeys;
}
