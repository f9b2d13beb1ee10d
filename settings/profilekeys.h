// Every key of the profile, with what it means: the manual page's list of
// them is made from this table at build time, and a test holds it to the
// keys the program reads.
#pragma once

#include <span>

struct ProfileKey {
    const char* section;
    const char* key;
    const char* through; // the last of a run of keys ("Image6" after "Image1"), or null
    const char* meaning; // plain text, sentences: the page's paragraph for the key
};

std::span<const ProfileKey> ProfileKeyTable();
