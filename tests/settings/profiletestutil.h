// A private profile file for one test: a fresh folder, removed afterwards.
#pragma once

#include "settings/profile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Points the shared profile path at a file in a fresh folder and resets it on destruction, so keep
// just one alive at a time; Write and Read bypass the profile code and move raw bytes.
class TempProfile {
  public:
    TempProfile() {
        char tmpl[] = "/tmp/pavo-profile-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/pavocube.INI";
        SetProfilePath(path);
    }
    ~TempProfile() {
        std::error_code ec;
        // A test may have made the folder read-only, which would stop remove_all. Errors go to ec,
        // since a destructor must not throw.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
        SetProfilePath({});
    }
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir, path;
};
