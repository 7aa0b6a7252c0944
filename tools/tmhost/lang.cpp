/*
 * Turns English text into the chosen language at run time, with the English text itself as the
 * lookup key. A language value comes from parseUiLang or uiLangFromEnvironment, neither of which
 * applies it; it takes effect once passed to setUiLang, which keeps it in one process-wide atomic.
 * tr reads that atomic on each call and searches a hash map built once from the static rows,
 * falling back to its own argument, and trf runs the result through formatArgs. A change of
 * language therefore affects later lookups only: text already fetched or formatted stays as it
 * was.
 */
#include "lang.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tmhost {

namespace {

// Shared by all threads. English is the state before any setUiLang call, so text asked for early
// comes out untranslated rather than failing.
std::atomic<UiLang> current{UiLang::English};

using Table = std::unordered_map<std::string, const char*>;

// Returns a reference to a function-local static, so it stays valid while the program runs and the
// map is never changed after it is built. Both statics are initialised on the first call,
// whichever language is asked for, and C++ makes that first call safe between threads.
const Table& table(UiLang lang) {
    // An empty map for a language without rows: a search in it finds nothing, and the caller falls
    // back to the English text.
    static const Table none;
    static const Table russian = [] {
        Table t;
        // Sized for the full row count up front, so that filling the map doesn't rehash it along
        // the way.
        t.reserve(uiTextsRussianCount);
        // The key is copied into a std::string, so the search compares characters and not
        // pointers: the same English text matches from whichever source file it comes. The value
        // stays a pointer to the row's literal. emplace keeps the first entry for a key, so a
        // later row with the same English text would have no effect.
        for (size_t i = 0; i < uiTextsRussianCount; ++i)
            t.emplace(uiTextsRussian[i].english, uiTextsRussian[i].text);
        return t;
    }();
    return lang == UiLang::Russian ? russian : none;
}

} // namespace

UiLang uiLang() {
    // Relaxed order is enough because the value stands alone: no other data is published through
    // it. The maps have their own synchronisation, the one C++ gives to function-local statics.
    return current.load(std::memory_order_relaxed);
}

// Takes effect for the next tr or trf in any thread. A message put together from several lookups
// can mix languages if this runs between them.
void setUiLang(UiLang lang) {
    // The result is dropped on purpose; the call is made for its side effect of building the maps.
    // It comes before the store so that the cost falls here and not on the first lookup in the new
    // language.
    table(lang); // built before any thread reads it
    current.store(lang, std::memory_order_relaxed);
}

// The match is exact and case-sensitive: "ru" is taken, while "RU", "ru_RU" and an empty name
// return false. On false *out is left untouched, so a default the caller put there survives.
bool parseUiLang(const std::string& name, UiLang* out) {
    if (name == "en")
        *out = UiLang::English;
    else if (name == "ru")
        *out = UiLang::Russian;
    else
        return false;
    return true;
}

// The inverse of parseUiLang: the name returned here parses back to the same language. A language
// added to the enum needs its own branch here, or it would be reported as "en".
const char* uiLangName(UiLang lang) {
    return lang == UiLang::Russian ? "ru" : "en";
}

// Only reports a language and doesn't set it. On Windows the low ten bits of the language
// identifier are the primary language, so the mask drops the regional part: 0x0419 & 0x3FF gives
// 0x19.
UiLang uiLangFromEnvironment() {
#ifdef _WIN32
    // The primary language of the user's interface: 0x19 is Russian.
    if ((GetUserDefaultUILanguage() & 0x3FF) == 0x19) return UiLang::Russian;
    return UiLang::English;
#else
    // The order is the POSIX precedence for message text: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty decides alone, even when it isn't Russian:
        // LC_ALL=C with LANG=ru_RU.UTF-8 gives English. An empty one counts as unset and the loop
        // goes on. Only the first two characters are compared, so ru, ru_RU and ru_RU.UTF-8 all
        // give Russian.
        if (value && *value) return std::strncmp(value, "ru", 2) == 0 ? UiLang::Russian : UiLang::English;
    }
    // Reached when all three variables are unset or empty.
    return UiLang::English;
#endif
}

// Needs a non-null, NUL-terminated string. The result is either a literal from the table, valid
// for the whole run, or the very pointer passed in, which lives only as long as the caller's own
// text. A caller that keeps the result must allow for the second case.
const char* tr(const char* english) {
    const UiLang lang = uiLang();
    // English needs no search, so this path neither allocates a key nor touches the maps.
    if (lang == UiLang::English) return english;
    const Table& t = table(lang);
    const auto found = t.find(english);
    // A text without a row is shown in English and nothing reports it, so a missing or mistyped
    // row shows up only as an untranslated message.
    return found == t.end() ? english : found->second;
}

// Formats in two passes: the first measures, the second writes into a string of just that size, so
// there is no fixed limit on the length.
std::string formatArgs(const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up `args`, and reading a va_list again after that is undefined, so
    // the second pass needs its own copy, taken before the first.
    va_copy(again, args);
    // With a null buffer and size 0 nothing is written; the return value is the length the full
    // text would have, without its terminating NUL. "port %d" with 42 gives 7. A negative value
    // means the format failed.
    const int size = std::vsnprintf(nullptr, 0, format, args);
    // A failed format and an empty result both end as an empty string, so the caller can't tell
    // them apart.
    std::string out(size > 0 ? size_t(size) : 0, '\0');
    // The size passed has room for the NUL, which vsnprintf counts in its limit: for a length of 7
    // it is 8. Passing 7 would cut off the last character. The NUL lands on the string's own
    // terminator, where writing a zero is allowed.
    if (size > 0) std::vsnprintf(&out[0], out.size() + 1, format, again);
    // Stands outside the condition because each va_copy needs its va_end, also when nothing was
    // formatted. `args` is ended by whoever started it.
    va_end(again);
    return out;
}

// The arguments are read by the translated format, not by the English one the compiler checked,
// which is why a translation with other conversions would read them with the wrong types.
std::string trf(const char* english, ...) {
    va_list args;
    va_start(args, english);
    // The lookup comes before the formatting, so the key is the text with its conversions still in
    // it: "no port %s" is found in the table, while "no port 1,2,3" would not be.
    std::string out = formatArgs(tr(english), args);
    va_end(args);
    return out;
}

} // namespace tmhost
