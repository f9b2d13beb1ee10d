// Profile text parsing and line-splicing edits, and the atomic file replace.
#include "settings/profiletext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

} // namespace

bool ProfileNamesMatch(std::string_view a, std::string_view b) {
    return SameName(a, b);
}

namespace {

// One line of the text: [begin, end) without its terminator, next = start of
// the following line.
struct Line {
    size_t begin, end, next;
};

Line LineAt(const std::string& text, size_t pos) {
    size_t nl = text.find('\n', pos);
    size_t next = nl == std::string::npos ? text.size() : nl + 1;
    size_t end = nl == std::string::npos ? text.size() : nl;
    if (end > pos && text[end - 1] == '\r') --end;
    return {pos, end, next};
}

// A section header "[name]" gives its trimmed name.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// A key line "key=value" gives its trimmed key and the offset of '='.
struct KeyLine {
    std::string_view key;
    size_t equals;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, eq)), eq};
}

// Where the matching section's lines are: the header line, and the end of
// the last non-blank line inside it (for appending).
struct SectionSpan {
    bool found = false;
    size_t bodyBegin = 0;   // first line after the header
    size_t bodyEnd = 0;     // end of the section (start of next header or text end)
    size_t lastContent = 0; // start of the line after the last key line (or the header)
};

// A UTF-8 byte-order mark that some editors put first is not part of the
// first line. (UTF-16 files are not read: they look like one long line.)
size_t TextStart(const std::string& text) {
    return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

SectionSpan FindSection(const std::string& text, std::string_view section) {
    SectionSpan span;
    for (size_t pos = TextStart(text); pos < text.size();) {
        Line l = LineAt(text, pos);
        std::string_view lineText(text.data() + l.begin, l.end - l.begin);
        if (auto name = SectionName(lineText)) {
            if (span.found) {
                span.bodyEnd = l.begin;
                return span;
            }
            if (SameName(*name, section)) {
                span.found = true;
                span.bodyBegin = span.lastContent = l.next;
            }
        } else if (span.found && KeyOf(lineText)) {
            // New keys go after the last key: a comment closing the section
            // usually introduces the next one.
            span.lastContent = l.next;
        }
        pos = l.next;
    }
    span.bodyEnd = text.size();
    return span;
}

// One pair of matching single or double quotes round a value is not part of
// it, as with GetPrivateProfileString.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string_view LineBreakOf(const std::string& text) {
    size_t nl = text.find('\n');
    return (nl != std::string::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::optional<std::string> ProfileText::Find(std::string_view section, std::string_view key) const {
    SectionSpan span = FindSection(text, Trim(section));
    if (!span.found) return std::nullopt;
    key = Trim(key);
    for (size_t pos = span.bodyBegin; pos < span.bodyEnd;) {
        Line l = LineAt(text, pos);
        std::string_view lineText(text.data() + l.begin, l.end - l.begin);
        if (auto k = KeyOf(lineText); k && SameName(k->key, key))
            return std::string(Unquote(Trim(lineText.substr(k->equals + 1))));
        pos = l.next;
    }
    return std::nullopt;
}

bool ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        key.front() == ';' || key.front() == '[')
        return false;
    value = Trim(value);
    // A value that is itself quoted keeps its quotes through a read, which
    // strips one pair: it is stored in one more.
    std::string quoted;
    if (Unquote(value).size() != value.size()) {
        quoted = '"' + std::string(value) + '"';
        value = quoted;
    }
    std::string_view br = LineBreakOf(text);

    SectionSpan span = FindSection(text, section);
    if (!span.found) {
        std::string add;
        if (!text.empty() && text.back() != '\n') add += br;
        add += '[';
        add += section;
        add += ']';
        add += br;
        add += key;
        add += '=';
        add += value;
        add += br;
        text += add;
        return true;
    }
    for (size_t pos = span.bodyBegin; pos < span.bodyEnd;) {
        Line l = LineAt(text, pos);
        std::string_view lineText(text.data() + l.begin, l.end - l.begin);
        if (auto k = KeyOf(lineText); k && SameName(k->key, key)) {
            // Keep the key as the file spells it, and everything up to '=';
            // only the value part of this one line changes.
            size_t valueBegin = l.begin + k->equals + 1;
            text.replace(valueBegin, l.end - valueBegin, value);
            return true;
        }
        pos = l.next;
    }
    std::string add;
    size_t at = span.lastContent;
    if (at > 0 && text[at - 1] != '\n') add += br; // section ends the text without a line break
    add += key;
    add += '=';
    add += value;
    add += br;
    text.insert(at, add);
    return true;
}

int ParseProfileInt(std::string_view value, int defaultValue) {
    value = Trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty() || value.front() < '0' || value.front() > '9') return defaultValue;
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > (long long)INT_MAX + 1) n = (long long)INT_MAX + 1; // saturate, never overflow
    }
    if (negative) return int(-n);
    return n > INT_MAX ? INT_MAX : int(n);
}

namespace {

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A folder anyone may write to (/tmp), or one that another user owns, is no
// place for the profile: whoever wrote there would choose our settings.
bool TrustedFolder(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && !(folder.st_mode & S_IWOTH) &&
           (folder.st_uid == geteuid() || folder.st_uid == 0);
}

} // namespace

std::optional<std::string> ReadProfileFile(const std::string& path, bool* readable) {
    if (readable) *readable = true;
    auto unreadable = [readable] {
        if (readable) *readable = false;
        return std::nullopt;
    };
    if (path.empty()) return unreadable();
    struct stat folder;
    if (stat(DirectoryOf(path).c_str(), &folder) == 0 && !TrustedFolder(folder)) return unreadable();
    // Non-blocking, so that a FIFO cannot hold the open; then only a regular
    // file of a sensible size is read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR && readable) *readable = false;
        return std::nullopt;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxProfileBytes) {
        close(fd);
        return unreadable();
    }
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A file that grows past the bound while it is read is refused too.
        if (n < 0 || text.size() + size_t(n) > size_t(MaxProfileBytes)) {
            close(fd);
            return unreadable();
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
    }
    close(fd);
    return text;
}

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// mkdir -p for the config folder, which need not exist on a fresh account.
bool MakeDirectories(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = DirectoryOf(dir);
    if (parent != dir && !MakeDirectories(parent)) return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The temporary files of a save: "<profile>.XXXXXX.tmp", the X's chosen by
// mkostemps from letters and digits.
constexpr size_t TemporaryLetters = 6;
constexpr std::string_view TemporarySuffix = ".tmp";

bool IsTemporaryOf(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + 1 + TemporaryLetters + TemporarySuffix.size() ||
        name.substr(0, base.size()) != base || name[base.size()] != '.' || !name.ends_with(TemporarySuffix))
        return false;
    for (char c : name.substr(base.size() + 1, TemporaryLetters))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes what a save that was killed left behind: our own temporaries of
// this profile whose writer no longer holds its lock.
void RemoveStaleTemporaries(const std::string& dir, std::string_view base) {
    DIR* folder = opendir(dir.c_str());
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        if (!IsTemporaryOf(entry->d_name, base)) continue;
        int fd = openat(dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(folder), entry->d_name, 0);
        close(fd);
    }
    closedir(folder);
}

} // namespace

bool ReplaceProfileFile(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    // A profile reached through a symbolic link is replaced where it really
    // lives, so the link survives.
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    std::string dir = DirectoryOf(target);
    if (!MakeDirectories(dir)) return false;
    struct stat folder;
    if (stat(dir.c_str(), &folder) != 0 || !TrustedFolder(folder)) return false;

    mode_t mode = 0644;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        // A write-protected profile is the user's word that it must not
        // change: the rename would replace it all the same.
        if (!(st.st_mode & 0222) || access(target.c_str(), W_OK) != 0) return false;
        mode = st.st_mode & 07777;
    }

    const std::string base = target.substr(target.rfind('/') + 1); // npos + 1: no folder in the name
    RemoveStaleTemporaries(dir, base);
    std::string tmp = target + "." + std::string(TemporaryLetters, 'X') + std::string(TemporarySuffix);
    int fd = mkostemps(tmp.data(), int(TemporarySuffix.size()), O_CLOEXEC);
    if (fd < 0) return false;
    // Held until the file is renamed or removed: a save that finds it
    // unlocked knows its writer has died.
    flock(fd, LOCK_EX);
    bool ok = WriteAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    ok = close(fd) == 0 && ok;
    if (!ok) return false;
    // The rename itself must reach the disk for the new profile to outlive a
    // power cut; a folder that cannot be synced does not undo the save.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}
