// The text of a profile held in memory: lookups with the Windows
// private-profile rules and edits that splice single lines, so that every
// byte the edit does not touch stays exactly as it was in the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class ProfileText {
  public:
    ProfileText() = default;
    explicit ProfileText(std::string text) : text(std::move(text)) {}

    // The trimmed value of the first matching key in the first matching
    // section, without one pair of matching quotes round it; nothing when
    // the section or key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Replaces the value of the key's line, or adds the key at the end of its
    // section, or adds the section at the end of the text. A value in quotes
    // of its own is stored in one more pair, so that Find gives it back. False (and the
    // text unchanged) for names or values that would break the line
    // structure: line breaks anywhere, '=' in a key, ']' in a section name.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Text() const { return text; }

  private:
    std::string text;
};

// Section and key names match without regard to (ASCII) letter case.
bool ProfileNamesMatch(std::string_view a, std::string_view b);

// "leading sign and digits" as GetPrivateProfileInt reads them; the default
// when there are no digits. Values beyond int saturate.
int ParseProfileInt(std::string_view value, int defaultValue);

// A profile larger than this is not one the program wrote: it is not read.
inline constexpr long MaxProfileBytes = 1 << 20;

// Reads the whole file. Nothing when it does not exist; `readable` is false
// (a save must then not replace it) when it exists but cannot be read, is no
// regular file (a FIFO, /dev/zero), is larger than MaxProfileBytes, or lies
// in a folder others may write to or own.
std::optional<std::string> ReadProfileFile(const std::string& path, bool* readable = nullptr);

// Replaces the file with the text: a temporary file beside it, flushed to
// disk, then renamed over it. False when any step fails; the old file is
// then untouched and the temporary removed. Refuses a write-protected file
// and a folder others may write to or own; removes the temporaries that
// earlier, killed saves left behind.
bool ReplaceProfileFile(const std::string& path, const std::string& text);
