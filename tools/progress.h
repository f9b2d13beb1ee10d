// How far a long run is, on standard error: a bar redrawn in place (frames
// done, rate, time left) when that is a terminal, else one line at the end.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

class Progress {
  public:
    // what: the closing line's subject ("video pavocube.mp4").
    Progress(int total, std::string what, std::FILE* out = stderr);
    void Update(int done);
    void Finish(int done);
    // Takes the bar off the terminal's line, so that a message can follow.
    void Clear();

    // The bar's text for done of total after seconds (no line ending).
    static std::string Bar(int done, int total, double seconds, int width = 30);

  private:
    int total;
    std::string what;
    std::FILE* out;
    bool terminal;
    std::chrono::steady_clock::time_point start, lastDrawn;
};
