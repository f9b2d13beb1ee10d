// Formatting under a private C locale (uselocale), leaving the program's
// locale alone.
#include "config/resourceformat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

std::string FormatResourceText(const char* format, ...) {
    // Made on the first call and kept for the life of the program. If it cannot be made, the text
    // is formatted in the current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    // uselocale acts on the calling thread only, so other threads never see the switch.
    if (previous) uselocale(previous);
    return text;
}

std::string VersionTitle() {
    return FormatResource(IDS_TITLE_FORMAT, LoadStringResource(IDS_APPNAME), kPavoVersion);
}
