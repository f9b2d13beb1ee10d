// The progress bar and the closing line.
#include "tools/progress.h"

#include <unistd.h>

namespace {

// Rounds to the nearest second, and the minutes are not split into hours: 3725.4 s gives "62:05".
// Zero or less gives "0:00".
std::string Clock(double seconds) {
    const long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

Progress::Progress(int total_, std::string what_, std::FILE* out_)
    : total(total_), what(std::move(what_)), out(out_), terminal(isatty(fileno(out_)) == 1),
      start(std::chrono::steady_clock::now()), lastDrawn(start) {}

// Worked example: 45 of 120 after 9 s at width 30 fills 11 cells (11.25 cut down), runs at 5.0 fps
// and leaves 75 / 5 = "0:15". A total of 0 counts as a full bar, and without a rate yet the time
// left is "-:--".
std::string Progress::Bar(int done, int total, double seconds, int width) {
    const double part = total > 0 ? static_cast<double>(done) / total : 1.0;
    const int filled = static_cast<int>(part * width);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(static_cast<size_t>(width), '.');
    const double rate = seconds > 0 ? done / seconds : 0.0;
    const std::string left = rate > 0 ? Clock((total - done) / rate) : std::string("-:--");
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %d/%d frames  %.1f fps  %s left", bar.c_str(), done, total, rate,
                  left.c_str());
    return text;
}

void Progress::Update(int done) {
    if (!terminal) return;
    // Ten redraws a second are plenty, and cost nothing against a frame.
    if (done < total && Since(lastDrawn) < 0.1) return;
    lastDrawn = std::chrono::steady_clock::now();
    // The carriage return goes back over the old bar, and the escape erases what a longer earlier
    // text left behind. With no line ending, the flush is what makes it appear.
    std::fprintf(out, "\r%s\033[K", Bar(done, total, Since(start)).c_str());
    std::fflush(out);
}

void Progress::Clear() {
    if (terminal) std::fputs("\r\033[K", out);
}

// Unlike Update and Clear this also writes when the stream is no terminal, so a redirected run
// still gets its one line.
void Progress::Finish(int done) {
    const double seconds = Since(start);
    Clear();
    std::fprintf(out, "%s: %d frames in %.1f s (%.1f fps)\n", what.c_str(), done, seconds,
                 seconds > 0 ? done / seconds : 0.0);
}
