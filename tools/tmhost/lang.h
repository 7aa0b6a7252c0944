// The bench host's own language (its help, errors, summaries, outcomes, the time view), apart from the
// driver's, which is the host's language flag. Every text is written in English at its place and looked
// up in the chosen language's table; a language is one table (lang_ru.cpp), with no code path of its own.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace tmhost {

enum class UiLang { English, Russian };

UiLang uiLang();
void setUiLang(UiLang lang);
// "en" or "ru" (as --lang takes them); false for anything else.
bool parseUiLang(const std::string& name, UiLang* out);
const char* uiLangName(UiLang lang); // "en", "ru"
// From LC_ALL, LC_MESSAGES and LANG (the first set) on Linux, the user's interface language on Windows;
// English unless that is Russian.
UiLang uiLangFromEnvironment();

// `english` in the bench host's language: the table's text, or `english` itself where the table has
// none. A translation of a format keeps the conversions of its English text in their order.
const char* tr(const char* english);
inline std::string tr(const std::string& english) {
    return tr(english.c_str());
}
// printf into `tr(english)`: the compiler checks the arguments against the English text, the bench
// host's tests check each translation against it.
#if defined(__MINGW_PRINTF_FORMAT)
std::string trf(const char* english, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
std::string trf(const char* english, ...) __attribute__((format(printf, 1, 2)));
#endif

// vsnprintf into a string; `args` is left as vsnprintf leaves it.
std::string formatArgs(const char* format, va_list args);

// Marks an English text kept to be looked up later (tr, trf), so that the bench host's tests find it.
constexpr const char* trLater(const char* english) {
    return english;
}

struct UiText {
    const char* english;
    const char* text;
};
// One table per language other than English; the Russian one is lang_ru.cpp.
extern const UiText uiTextsRussian[];
extern const size_t uiTextsRussianCount;

} // namespace tmhost
