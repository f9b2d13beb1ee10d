// The hack option table and its parser.
#include "settings/hackoptions.h"

#include "settings/profiletext.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

using enum HackOptionKind;

// Turns command-line arguments into profile overrides by way of one static table. ParseHackOptions
// looks each argument up with Matches, reads and clamps any number, and hands the result as text
// to Override, which keeps one entry per profile key. Flags bypass the overrides and set a bool in
// HackOptions; arguments no row claims go to rest in their order. HackOptionsUsage walks the same
// table, so a new row reaches both the parser and the help text.
constexpr SettingRange kNoRange{0, 0};

// Rows are filled by position, so a row with manual text but no flag needs the nullptr before it.
// A Flag row has a null section and key and must therefore never reach Override.
constexpr HackOption kTable[] = {
    {"cubes", Count, "Cube", "Number", kCubeNumberRange, "N", "picture cubes"},
    {"cube-size", Real, "Cube", "Size", kCubeSizeRange, "X", "cube edge length"},
    {"cube-speed", Real, "Cube", "Speed", kCubeSpeedRange, "X", "cube speed", nullptr,
     "Below 0 the cubes run backwards."},
    {"boxes", Count, "Box", "Number", kBoxNumberRange, "N", "small boxes"},
    {"box-size", Real, "Box", "Size", kBoxSizeRange, "X", "box size"},
    {"box-speed", Real, "Box", "Speed", kBoxSpeedRange, "X", "box speed"},
    {"box-spacing", Real, "Box", "Spacing", kBoxSpacingRange, "X", "spacing between boxes"},
    {"transparency", Switch, "General", "Transparency", kNoRange, nullptr, "see-through boxes and faces"},
    {"folder", Text, "Cube", "Folder", kNoRange, "DIR", "pictures from this folder and its subfolders",
     nullptr, "They show on every face no Image key fixes. An empty DIR turns the folder off."},
    {"smooth", Switch, "General", "Smooth", kNoRange, nullptr,
     "smooth pictures on faces smaller than they are", nullptr, "Not smooth: one texel a pixel."},
    {"fit", Switch, "Cube", "Fit", kNoRange, nullptr,
     "crop pictures to fill the faces (else whole, with bands)"},
    {"fps-limit", Count, "General", "FpsLimit", kFpsLimitRange, "N",
     "frames a second --wallpaper draws at most"},
    {"video", Switch, "General", "584912", kNoRange, nullptr, "video files may be face pictures"},
    {"fps", Flag, nullptr, nullptr, kNoRange, nullptr, "frames per second in a corner, and on stderr at exit",
     &HackOptions::fps},
};

// The whole text an integer: optional sign and digits. Saturates, so that a
// huge count is clamped like any other.
bool ReadCount(const std::string& text, long long& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a leading minus but not a plus, so the plus is skipped here.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, out);
    // Refuses trailing text ("4x") and an empty number ("" or "+"). An overflowing number still
    // passes, because from_chars then reports the end of all the digits it matched.
    if (end != last || first == last) return false;
    if (ec == std::errc::result_out_of_range) {
        // On overflow from_chars leaves out untouched, so the limit is chosen by the sign.
        out = *first == '-' ? LLONG_MIN : LLONG_MAX;
        return true;
    }
    return ec == std::errc();
}

// The whole text a finite decimal number ("inf", "nan" and hex are not).
bool ReadReal(const std::string& text, double& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    // Checked after the sign is taken off, so a second sign ("+-1") is refused along with "inf"
    // and "nan". "0x10" gets through here but fails below, where parsing stops at the x.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
    auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
    // Unlike ReadCount, a number too large for a double ("1e999") is an error, not a value to
    // clamp.
    if (end != last || ec != std::errc() || !std::isfinite(out)) return false;
    if (negative) out = -out;
    return true;
}

// "transparency" matches "-transparency" and "--transparency", and sets
// negated for "-no-transparency": xscreensaver's own hacks take both
// spellings.
bool Matches(const std::string& arg, const char* name, bool& negated) {
    std::string_view a = arg;
    if (!a.starts_with("-")) return false;
    a.remove_prefix(a.starts_with("--") ? 2 : 1);
    // The prefix is always read as a negation, so a table name must not itself begin with "no-".
    // "--no-fit" becomes "fit" with negated set.
    negated = a.starts_with("no-");
    if (negated) a.remove_prefix(3);
    return a == name;
}

// Replaces the value in place because profile reads stop at the first matching override: after
// "-cubes 4 -cubes 8" an appended 8 would be hidden behind the 4.
void Override(HackOptions& o, const HackOption& row, std::string value) {
    for (ProfileOverride& e : o.overrides)
        if (ProfileNamesMatch(e.section, row.section) && ProfileNamesMatch(e.key, row.key)) {
            e.value = std::move(value);
            return;
        }
    o.overrides.push_back({row.section, row.key, std::move(value)});
}

} // namespace

std::string HackOptionRangeText(const HackOption& row) {
    if (row.kind == Count)
        return std::to_string(static_cast<int>(row.range.low)) + " to " +
               std::to_string(static_cast<int>(row.range.high));
    return FormatGeneral(row.range.low) + " to " + FormatGeneral(row.range.high);
}

std::span<const HackOption> HackOptionTable() {
    return kTable;
}

// Adds to o without clearing it, and on failure o keeps what the earlier arguments set. The
// argument after a Count, Real or Text option is its value even when it starts with a dash:
// "-folder -fit" names a folder "-fit".
bool ParseHackOptions(const std::vector<std::string>& args, HackOptions& o, std::string& error,
                      std::span<const std::string_view> callersOwn) {
    for (size_t i = 0; i < args.size(); ++i) {
        const HackOption* row = nullptr;
        bool negated = false;
        for (const HackOption& r : kTable)
            if (Matches(args[i], r.name, negated) && (!negated || r.kind == Switch || r.kind == Flag)) {
                row = &r;
                break;
            }
        // Compared with the whole argument, dashes included: a caller that lists "--video" still
        // leaves "-video" and "--no-video" to the table.
        for (std::string_view own : callersOwn)
            if (args[i] == own) row = nullptr;
        // Also reached by a negated option that takes a value, such as "-no-cubes", since only
        // switches and flags may be negated.
        if (!row) {
            o.rest.push_back(args[i]);
            continue;
        }
        if (row->kind == Switch) {
            Override(o, *row, negated ? "0" : "1");
            continue;
        }
        if (row->kind == Flag) {
            o.*(row->flag) = !negated;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = QuoteArgument(args[i]) + " wants a value";
            return false;
        }
        // Steps past the value so that the loop does not parse it as an option; from here args[i -
        // 1] is the option as the user typed it, which the messages quote.
        const std::string& value = args[++i];
        if (row->kind == Text) {
            Override(o, *row, value);
        } else if (row->kind == Count) {
            long long n = 0;
            if (!ReadCount(value, n)) {
                error = args[i - 1] + " wants a whole number (" + HackOptionRangeText(*row) +
                        "): " + QuoteArgument(value);
                return false;
            }
            // Stored already clamped: with a range of 1 to 16, "-cubes 99" becomes "16".
            Override(o, *row, std::to_string(row->range.Clamp(n)));
        } else {
            double x = 0;
            if (!ReadReal(value, x)) {
                error = args[i - 1] + " wants a number (" + HackOptionRangeText(*row) +
                        "): " + QuoteArgument(value);
                return false;
            }
            Override(o, *row, FormatFixed(row->range.Clamp(x)));
        }
    }
    return true;
}

std::string HackOptionsUsage() {
    std::string text;
    for (const HackOption& row : kTable) {
        std::string left = std::string(row.kind == Switch ? "-[no-]" : "-") + row.name;
        if (row.value) left += std::string(" ") + row.value;
        std::string right = row.summary;
        if (row.kind == Count || row.kind == Real) right += " (" + HackOptionRangeText(row) + ")";
        // Holds 159 characters with the line break. The indent and the padded left column take 25,
        // which leaves 133 for the summary and its range; a longer row would be cut and lose its
        // line break.
        char line[160];
        std::snprintf(line, sizeof line, "  %-22s %s\n", left.c_str(), right.c_str());
        text += line;
    }
    return text;
}

std::string QuoteArgument(std::string_view text) {
    bool plain = !text.empty();
    // The cast matters where char is signed: UTF-8 bytes would otherwise be negative, count as
    // control characters and force quoting.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) plain = false;
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\\' || c == '\'') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            quoted += hex;
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
