// The bench host's language tables: every translation keeps its English text's printf conversions in
// their order (a translation that does not would be undefined behaviour when filled), no English text has
// two translations, the tables are UTF-8; and how the language is chosen.
#include "lang.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tmhost {
namespace {

// The build's narrow literals are CP1251, the driver's: UTF-8 ones are written as u8"".
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// What a format takes, conversion by conversion: '*' for a width or precision taken as an argument,
// then the length and the conversion ("zu", "lld", "s"); "%%" takes nothing.
std::vector<std::string> conversions(const std::string& format) {
    std::vector<std::string> out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        while (j < format.size() && std::string("-+ #0'").find(format[j]) != std::string::npos)
            ++j;
        std::string taken;
        auto number = [&] {
            if (j < format.size() && format[j] == '*') {
                taken += '*';
                ++j;
            }
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
                ++j;
        };
        number();
        if (j < format.size() && format[j] == '.') {
            ++j;
            number();
        }
        size_t from = j;
        while (j < format.size() && std::string("hlLzjt").find(format[j]) != std::string::npos)
            ++j;
        out.push_back(taken + format.substr(from, j + 1 - from));
        i = j;
    }
    return out;
}

bool wellFormedUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(LangTest, ConversionsReadAsPrintfTakesThem) {
    const struct {
        const char* format;
        std::vector<std::string> want;
    } cases[] = {
        {"plain", {}},
        {"100%% of %s", {"s"}},
        {"%zu more, %-8s, %5.2f, %*d, %.*s, %lld, %02X, %c", {"zu", "s", "f", "*d", "*s", "lld", "X", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conversions(c.format), c.want) << c.format;
}

TEST(LangTest, EveryRussianTextTakesWhatItsEnglishTextTakes) {
    for (size_t i = 0; i < uiTextsRussianCount; ++i) {
        const UiText& t = uiTextsRussian[i];
        EXPECT_EQ(conversions(t.text), conversions(t.english)) << t.english;
    }
}

TEST(LangTest, NoEnglishTextHasTwoRussianTexts) {
    std::map<std::string, std::string> seen;
    for (size_t i = 0; i < uiTextsRussianCount; ++i) {
        const UiText& t = uiTextsRussian[i];
        auto [at, fresh] = seen.emplace(t.english, t.text);
        EXPECT_TRUE(fresh || at->second == t.text) << t.english;
    }
}

TEST(LangTest, RussianTextsAreUtf8AndLookedUpByTheirEnglishText) {
    for (size_t i = 0; i < uiTextsRussianCount; ++i)
        EXPECT_TRUE(wellFormedUtf8(uiTextsRussian[i].text)) << uiTextsRussian[i].english;
    setUiLang(UiLang::Russian);
    EXPECT_EQ(tr("English"), utf8(u8"русский"));
    EXPECT_STREQ(tr("a text no table has"), "a text no table has");
    EXPECT_EQ(trf("tmhost: stopped: %s", "x"), utf8(u8"tmhost: остановлен: x"));
    setUiLang(UiLang::English);
    EXPECT_STREQ(tr("English"), "English");
    EXPECT_EQ(trf("tmhost: stopped: %s", "x"), "tmhost: stopped: x");
}

TEST(LangTest, NamesAsLangTakesThem) {
    const struct {
        const char* name;
        bool known;
        UiLang lang;
    } cases[] = {{"en", true, UiLang::English},
                 {"ru", true, UiLang::Russian},
                 {"RU", false, UiLang::English},
                 {"russian", false, UiLang::English},
                 {"", false, UiLang::English}};
    for (const auto& c : cases) {
        UiLang lang = UiLang::English;
        EXPECT_EQ(parseUiLang(c.name, &lang), c.known) << c.name;
        EXPECT_EQ(lang, c.lang) << c.name;
        if (c.known) {
            EXPECT_STREQ(uiLangName(lang), c.name);
        }
    }
}

#if !defined(_WIN32)
// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides, as for any program.
TEST(LangTest, TheEnvironmentChoosesByDefault) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        UiLang want;
    } cases[] = {
        {nullptr, nullptr, nullptr, UiLang::English},
        {nullptr, nullptr, "ru_RU.UTF-8", UiLang::Russian},
        {nullptr, nullptr, "ru", UiLang::Russian},
        {nullptr, nullptr, "de_DE.UTF-8", UiLang::English},
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", UiLang::English},
        {"ru_RU.UTF-8", "en_US.UTF-8", "C", UiLang::Russian},
        {"", "ru_RU.UTF-8", nullptr, UiLang::Russian},
        {"C", nullptr, "ru_RU.UTF-8", UiLang::English},
    };
    for (const auto& c : cases) {
        int i = 0;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = i == 0 ? c.all : i == 1 ? c.messages : c.lang;
            ++i;
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        EXPECT_EQ(uiLangFromEnvironment(), c.want)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}
#endif

} // namespace
} // namespace tmhost
