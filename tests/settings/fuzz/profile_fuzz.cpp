// Fuzzes the profile text: any file content, then an edit of one key. The
// edit must read back, and must leave the bytes before the edited line
// exactly as they were.
#include "settings/profiletext.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view Trimmed(std::string_view s) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Layout: section \0 key \0 value \0 file text.
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        size_t zero = in.find('\0');
        if (zero == std::string_view::npos) return 0;
        part = in.substr(0, zero);
        in.remove_prefix(zero + 1);
    }
    ParseProfileInt(in, 7);
    ParseSettingsReal(in);

    ProfileText profile{std::string(in)};
    profile.Find(parts[0], parts[1]);
    const std::string before = profile.Text();
    if (!profile.Set(parts[0], parts[1], parts[2])) {
        if (profile.Text() != before) std::abort(); // a refused edit changes nothing
        return 0;
    }
    auto back = profile.Find(parts[0], parts[1]);
    if (!back || *back != Trimmed(parts[2])) std::abort();
    // Everything up to the first difference is a prefix of the old text, and
    // the rest of the old text follows the edited line unchanged.
    const std::string& after = profile.Text();
    size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    size_t tail = 0;
    while (tail < before.size() - same && tail < after.size() - same &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    std::string_view removed(before.data() + same, before.size() - same - tail);
    if (removed.find('\n') != std::string_view::npos) std::abort(); // the edit spans at most one line
    return 0;
}
