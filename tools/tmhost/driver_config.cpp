/*
 * Holds the table of configuration tags and properties the driver knows, and compares a port's
 * device nodes with it, adding a warning wherever the two disagree or a value is read otherwise
 * than it looks. checkDriverConfig takes the device nodes in order, Checker::node walks each tree
 * downward, and doubt judges one value at a time, running the kt readers on it and comparing their
 * result with the text. An empty string from doubt means there is nothing to say. The table is a
 * constant shared by all lookups, and the caller's warning list is the only thing changed.
 */
#include "driver_config.h"

#include "lang.h"
#include "text.h"

#include "host/config/config.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tmhost {

namespace {
constexpr int kReaderChars = 49; // what the character, flag and number readers take of a text
} // namespace

// The table is built on the first call and lives until the program ends, so the pointers ruleOf
// and propertyOf return into it stay valid. doubt relies on what a row fills in: a Char row needs
// `special`, `meaning` and `otherwise`, a Flag row needs `special`, and a Number row with a
// nonzero `high` needs `meaning`, because those are used without a null check.
const std::vector<NodeRule>& driverNodes() {
    static const std::vector<NodeRule> nodes{
        {"TMO_QRBUS",
         nullptr,
         {{"qrbBaseTma", Form::TmaBase, 128, 0, nullptr, nullptr, nullptr},
          {"qrbUseCrc", Form::Char, kReaderChars, 0, "0", trLater("frames without check words"),
           trLater("check words on")},
          {"qrbPassw", Form::Text, 127, 0, nullptr, nullptr, nullptr},
          {"rqbTcorCorrTime", Form::Flag, kReaderChars, 0, "+", nullptr, nullptr},
          {"rqbTcorUseLog", Form::Flag, kReaderChars, 0, "+", nullptr, nullptr},
          {"rqbTcorTrigCom", Form::Number, kReaderChars, 0, nullptr, nullptr, nullptr},
          {"rqbTcorTimeValidityStatus", Form::Tma, 127, 0, nullptr, nullptr, nullptr}}},
        {"TMO_QRB_CTRLS", "TMO_QRBUS", {}},
        {"TMO_QRB_CTRL",
         "TMO_QRB_CTRLS",
         {{"qrbCtlNum", Form::Number, kReaderChars, 65535, nullptr, trLater("the node makes no control"),
           nullptr},
          {"qrbCtlTma", Form::ControlTma, 512, 0, nullptr, nullptr, nullptr},
          {"qrbCtlAddit", Form::Char, kReaderChars, 0, "+", trLater("an additional control"),
           trLater("an ordinary control")}}},
        {"TMO_XALT",
         nullptr,
         {{"xaltMac", Form::Mac, 511, 0, nullptr, nullptr, nullptr},
          {"xaltCorrTime", Form::Flag, kReaderChars, 0, "+", nullptr, nullptr},
          {"xaltUseLog", Form::Flag, kReaderChars, 0, "+", nullptr, nullptr},
          {"xaltTrigCom", Form::Number, kReaderChars, 0, nullptr, nullptr, nullptr},
          {"xaltTimeValidityStatus", Form::Tma, 511, 0, nullptr, nullptr, nullptr}}},
        {"xaltAnalog",
         "TMO_XALT",
         {{"xaltAnalogBlk", Form::Number, kReaderChars, 255, nullptr, trLater("the node is skipped"),
           nullptr},
          {"xaltAnalogIdx", Form::Number, kReaderChars, 63, nullptr, trLater("the node is skipped"), nullptr},
          {"xaltAnalogTma", Form::Tma, 511, 0, nullptr, nullptr, nullptr}}},
        {"xaltStatus",
         "TMO_XALT",
         {{"xaltStatusIdx", Form::Number, kReaderChars, 31, nullptr, trLater("the node is skipped"), nullptr},
          {"xaltStatusTma", Form::Tma, 511, 0, nullptr, nullptr, nullptr}}},
    };
    return nodes;
}

namespace {

// A warning is in code page 1251, as the values it quotes from <config>: `english` in the bench host's
// language, brought to that code page before they are put in.
#if defined(__MINGW_PRINTF_FORMAT)
std::string trfIn1251(const char* english, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
std::string trfIn1251(const char* english, ...) __attribute__((format(printf, 1, 2)));
#endif
// When the translated text cannot be brought to code page 1251, the English text stands in for it,
// so a warning is still given.
std::string in1251(const char* english) {
    std::string out;
    size_t bad = 0;
    return utf8ToCp1251(tr(english), &out, &bad) ? out : std::string(english);
}

// Only the format is converted. Converting the finished text would run arguments that are already
// in code page 1251 through a UTF-8 decoder. The arguments are taken as the translated format asks
// for them, so a translation has to keep the same conversions in the same order as the English.
std::string trfIn1251(const char* english, ...) {
    const std::string format = in1251(english);
    va_list args;
    va_start(args, english);
    std::string out = formatArgs(format.c_str(), args);
    va_end(args);
    return out;
}

// Tags are compared exactly, upper and lower case apart; null means that no row of the table has
// the tag, wherever it stands.
const NodeRule* ruleOf(const std::string& tag) {
    for (const NodeRule& n : driverNodes())
        if (tag == n.tag) return &n;
    return nullptr;
}

const PropertyRule* propertyOf(const NodeRule& node, const std::string& name) {
    for (const PropertyRule& p : node.properties)
        if (name == p.name) return &p;
    return nullptr;
}

std::string shown(const std::string& text) {
    return escapedText(text);
}

// The end of `count` ':'-separated numbers as ktScanParts reads them, or npos when fewer read.
size_t partsEnd(const std::string& text, int count) {
    // `at` is the offset of the next unread character. For "3:7:12x" and a count of 3 it goes 1,
    // 3, 6, and 6 is returned, the place of the "x". "3:7" with a count of 3 gives npos, because
    // no colon follows the 7.
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':') return std::string::npos;
            ++at;
        }
        uint32_t v;
        int taken = ktScanNumber(text.c_str() + at, 10, &v);
        if (!taken) return std::string::npos;
        at += size_t(taken);
    }
    return at;
}

// The packed address has a in the top 8 bits, b in the next 8 and c in the low 16, so 0x0307000C
// becomes "3:7:12", or "3:7" when `base` is set.
std::string tmaOf(uint32_t tma, bool base) {
    std::string text = std::to_string(tma >> 24) + ":" + std::to_string((tma >> 16) & 0xFF);
    return base ? text : text + ":" + std::to_string(tma & 0xFFFF);
}

// A plain number: blanks, then digits, $hex or 0x hex, and nothing else.
bool plainNumber(const std::string& text, uint64_t* value) {
    // The value is 64 bits wide so that a number too large for the driver's 32 bits can still be
    // seen for what it is. The limit of 16 digits keeps strtoull from overflowing in either base.
    // "$1F" gives 31, while "$" alone, a sign or a trailing blank makes the text not plain.
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    int base = 10;
    if (text[at] == '$') {
        base = 16;
        at += 1;
    } else if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
        base = 16;
        at += 2;
    }
    const char* digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (at >= text.size() || text.find_first_not_of(digits, at) != std::string::npos || text.size() - at > 16)
        return false;
    *value = std::strtoull(text.c_str() + at, nullptr, base);
    return true;
}

// What the driver makes of `text` when that is not plainly what the file says; empty when it is.
std::string doubt(const PropertyRule& rule, const std::string& whole) {
    // Everything below judges the part the reader takes, not the whole text, so a value that only
    // looks right beyond the limit is judged by what is left of it. `cut` carries the remark about
    // the lost rest.
    std::string text = whole.substr(0, size_t(rule.maxChars));
    std::string cut = text.size() < whole.size()
                          ? trfIn1251("the driver reads only its first %d characters", int(rule.maxChars))
                          : "";
    // Puts the remark about a cut text in front of another finding, so that one warning can tell
    // both.
    auto with = [&](const std::string& what) { return cut.empty() ? what : cut + "; " + what; };
    switch (rule.form) {
    case Form::Text:
        return cut;
    // The character is compared with the row's special one. Besides that one, a single character
    // passes without a remark only if it is its usual opposite: "1" where the special character is
    // "0", and "-" where it is "+". A longer text gets the first-character remark instead of
    // `cut`, since what lies behind the first character changes nothing.
    case Form::Char: {
        std::string means =
            in1251(!text.empty() && text[0] == rule.special[0] ? rule.meaning : rule.otherwise);
        if (text.empty()) return trfIn1251("an empty text gives no character: %s", means.c_str());
        if (text.size() > 1) return trfIn1251("only the first character counts: %s", means.c_str());
        bool plain = text[0] == rule.special[0] || (rule.special[0] == '0' ? text[0] == '1' : text[0] == '-');
        return plain ? "" : trfIn1251("`%s` means %s", shown(text).c_str(), means.c_str());
    }
    case Form::Flag: {
        if (text == "+" || text == "-") return "";
        if (!text.empty() && (text[0] == '+' || text[0] == '-'))
            return trfIn1251("only the first character counts: %s",
                             in1251(text[0] == '+' ? trLater("on") : trLater("off")).c_str());
        return trfIn1251("neither + nor -: the default applies (%s)", rule.special);
    }
    case Form::Number: {
        // `taken` is the number of characters the reader used, and 0 tells a text without a number
        // from one that reads as 0. The checks run from the plainest mismatch on: text left over,
        // then a sign, then a value beyond 32 bits. "12abc" is reported as 12 with "abc" ignored,
        // and "4294967296" differs from any 32-bit result and so gets the last remark.
        int taken = 0;
        uint32_t v = ktNumberOf(text.c_str(), 0, &taken);
        uint64_t seems = 0;
        std::string what;
        if (!taken)
            return with(in1251("no number: the default applies"));
        else if (text.find_first_not_of(" \t", size_t(taken)) != std::string::npos)
            what = trfIn1251("the driver reads %s and ignores \"%s\"", std::to_string(v).c_str(),
                             shown(text.substr(size_t(taken))).c_str());
        else if (!plainNumber(text, &seems) && text.find('-') != std::string::npos)
            what = v > 0x7FFFFFFFu ? trfIn1251("the driver reads %u (a sign counts modulo 2^32)", unsigned(v))
                                   : trfIn1251("the driver reads %u", unsigned(v));
        else if (taken && plainNumber(text, &seems) && seems != v)
            what = in1251("beyond 32 bits: the driver reads 4294967295");
        // This check stands apart from the ones above, so both can apply: with a `high` of 255,
        // "300x" is reported as read as 300 with "x" ignored, and then as 300 being above 255.
        if (rule.high && v > rule.high)
            what += (what.empty() ? "" : "; ") + trfIn1251("%u is above %u: %s", unsigned(v),
                                                           unsigned(rule.high), in1251(rule.meaning).c_str());
        return what.empty() ? cut : with(what);
    }
    case Form::Tma:
    case Form::TmaBase: {
        bool base = rule.form == Form::TmaBase;
        // A result of 0 stands for no address. A text that is empty or all spaces also gives 0 but
        // draws no warning, as the property is then simply not set.
        uint32_t tma = base ? ktGetTmaBase(text.c_str()) : ktGetTma(text.c_str());
        if (!tma && text.find_first_not_of(" ") != std::string::npos)
            return with(in1251(base
                                   ? trLater("no base address (a:b, a 0..255, b 1..255): not configured")
                                   : trLater("no object address (a:b:c, a 0..255, b 1..255, c 1..65534): not "
                                             "configured")));
        // partsEnd may give npos here. A search starting at npos finds nothing, so the substr
        // below is reached only with an offset inside the text.
        size_t end = partsEnd(text, base ? 2 : 3);
        if (tma && text.find_first_not_of(" \t", end) != std::string::npos)
            return with(trfIn1251("the driver reads %s and ignores \"%s\"", tmaOf(tma, base).c_str(),
                                  shown(text.substr(end)).c_str()));
        return cut;
    }
    case Form::ControlTma: {
        std::string bare;
        // The offsets from here on are offsets into `bare`, so the ignored rest is quoted without
        // its spaces too.
        for (char ch : text)
            if (ch != ' ') bare += ch;
        size_t end3 = partsEnd(bare, 3), end2 = partsEnd(bare, 2);
        if (end3 != std::string::npos || end2 != std::string::npos) {
            uint32_t n[3] = {};
            int parts = ktScanParts(bare.c_str(), n, 3);
            // The ranges that make the numbers an address: a up to 255, b from 1 to 255 and, when
            // there is a third number, c from 1 to 65535, except 255:255:65535. Numbers outside
            // them do not end the case; the text goes on to be tried as an object number.
            bool ok = n[0] <= 255 && n[1] >= 1 && n[1] <= 255 &&
                      (parts == 2 ||
                       (n[2] >= 1 && n[2] <= 65535 && !(n[0] == 255 && n[1] == 255 && n[2] == 65535)));
            size_t end = parts == 3 ? end3 : end2;
            if (ok && end < bare.size())
                return with(trfIn1251("the driver reads %s and ignores \"%s\"",
                                      (std::to_string(n[0]) + ":" + std::to_string(n[1]) +
                                       (parts == 3 ? ":" + std::to_string(n[2]) : ""))
                                          .c_str(),
                                      shown(bare.substr(end)).c_str()));
            if (ok) return cut;
        }
        // The fallback 0xFFFFFFFF lies above any object number, so a text without a number fails
        // the range test too. "3:0:5" arrives here because its b is 0, and is reported as object
        // number 3 under the base. "12" alone is a proper object number and passes, "70000" is too
        // large, and an empty text is reported as well, unlike in the address forms above.
        int taken = 0;
        uint32_t v = ktNumberOf(bare.c_str(), 0xFFFFFFFFu, &taken);
        if (taken && v <= 0xFFFF && (bare.find(':') != std::string::npos || size_t(taken) < bare.size()))
            return with(trfIn1251(
                "no control address: the driver reads the object number %u under qrbBaseTma", unsigned(v)));
        if (!taken || v > 0xFFFF)
            return with(in1251("no control address: the control can never be commanded"));
        return cut;
    }
    case Form::Mac: {
        // True when `n` characters from `at` on exist and are all hex digits; the length is tested
        // first, so substr is never asked for a start past the end.
        auto hexRun = [&](size_t at, size_t n) {
            return at + n <= text.size() &&
                   text.substr(at, n).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        };
        bool plain = text.size() == 12 && hexRun(0, 12);
        // A separated address has 17 characters: six pairs at offsets 0, 3, 6, 9, 12 and 15, with
        // the separator between them. Each separator is tried for the whole text, so one that
        // mixes "." and ":" is not plain.
        for (char sep : {'.', ':', ' '}) {
            bool ok = text.size() == 17;
            for (size_t i = 0; ok && i < 6; ++i)
                ok = hexRun(i * 3, 2) && (i == 5 || text[i * 3 + 2] == sep);
            plain = plain || ok;
        }
        return plain || text.empty()
                   ? cut
                   : with(in1251("no unit address as FACECC010203 or FA:CE:CC:01:02:03 writes "
                                 "one (the driver reads what it can, or sets no filter)"));
    }
    }
    return "";
}

// Borrows the caller's list and only appends to it, so warnings come out in the order the nodes
// are walked.
struct Checker {
    std::vector<StationWarning>* warnings;

    void warn(int line, const std::string& text) { warnings->push_back({line, text}); }

    // A null `parent` asks for the device nodes. Whether both parents are null is compared first,
    // so no std::string is made from a null pointer. "TMO_XALT" gives xaltAnalog and xaltStatus.
    std::vector<std::string> tagsUnder(const char* parent) {
        std::vector<std::string> tags;
        for (const NodeRule& n : driverNodes())
            if ((parent == nullptr) == (n.parent == nullptr) && (!parent || std::string(parent) == n.parent))
                tags.push_back(n.tag);
        return tags;
    }

    // `parent`: the rule of the node above, null for a device node.
    void node(const ConfigNode& c, const NodeRule* parent) {
        const NodeRule* rule = ruleOf(c.tag);
        std::string tag = "<" + shown(c.tag) + ">";
        const char* where = parent ? parent->tag : nullptr;
        // A node passes only where its rule puts it. One that is unknown or out of place gets a
        // single warning and is left with its properties and children unread, which keeps one
        // wrong tag from causing a warning for everything below it.
        if (!rule || (rule->parent == nullptr) != (where == nullptr) ||
            (where && std::string(rule->parent) != where)) {
            // This list is empty only below a node that takes no children. The table does have
            // device nodes, so `where` is not null when the message about such a node prints it.
            std::vector<std::string> here = tagsUnder(where);
            if (rule)
                warn(c.line,
                     rule->parent
                         ? trfIn1251("the driver reads %s only in <%s>", tag.c_str(), rule->parent)
                         : trfIn1251("the driver reads %s only as a device node of the port", tag.c_str()));
            else if (here.empty())
                warn(c.line,
                     trfIn1251("the driver reads no nodes in <%s>: %s is ignored", where, tag.c_str()));
            else {
                std::string near = closestName(c.tag, here), list;
                for (const std::string& t : here)
                    list += (list.empty() ? "" : ", ") + t;
                const std::string at = where ? trfIn1251("%s in <%s>", tag.c_str(), where) : tag;
                warn(c.line, near.empty()
                                 ? trfIn1251("no device kind reads %s (%s)", at.c_str(), list.c_str())
                                 : trfIn1251("no device kind reads %s; did you mean <%s>?", at.c_str(),
                                             near.c_str()));
            }
            return;
        }
        for (size_t i = 0; i < c.props.size(); ++i) {
            const auto& [name, value] = c.props[i];
            // `propLines` may be shorter than `props`; the node's own line is then the nearest
            // place to point to.
            int line = i < c.propLines.size() ? c.propLines[i] : c.line;
            const PropertyRule* p = propertyOf(*rule, name);
            if (!p) {
                std::string elsewhere;
                std::vector<std::string> names;
                for (const PropertyRule& q : rule->properties)
                    names.push_back(q.name);
                // Another node that has exactly this name is a better hint than a similar spelling
                // here, so it is reported first. When several nodes have it, the last one in the
                // table is named.
                for (const NodeRule& n : driverNodes())
                    if (propertyOf(n, name)) elsewhere = n.tag;
                std::string near = closestName(name, names);
                if (!elsewhere.empty())
                    warn(line, trfIn1251("the driver reads `%s` in <%s>, not in %s", name.c_str(),
                                         elsewhere.c_str(), tag.c_str()));
                else if (near.empty())
                    warn(line,
                         trfIn1251("no device kind reads `%s` in %s", shown(name).c_str(), tag.c_str()));
                else
                    warn(line, trfIn1251("no device kind reads `%s` in %s; did you mean `%s`?",
                                         shown(name).c_str(), tag.c_str(), near.c_str()));
                continue;
            }
            std::string why = doubt(*p, value);
            if (!why.empty()) warn(line, "`" + name + "=\"" + shown(value) + "\"`: " + why);
        }
        // Passing this node's rule as the parent is what holds the children to the table's
        // nesting, for example TMO_QRBUS, then TMO_QRB_CTRLS, then TMO_QRB_CTRL.
        for (const ConfigNode& child : c.children)
            node(child, rule);
    }
};

} // namespace

void checkDriverConfig(const PortConfig& port, std::vector<StationWarning>* warnings) {
    Checker checker{warnings};
    std::map<std::string, int> devices;
    for (const ConfigNode& device : port.devices) {
        // insert leaves an existing entry alone, so `it->second` stays the line of the first node
        // with this tag, even for a third one. A repeated node is not looked into, since its
        // contents have no effect. An unknown tag that repeats still goes to the checker and is
        // reported each time.
        auto [it, fresh] = devices.insert({device.tag, device.line});
        if (!fresh && ruleOf(device.tag)) {
            checker.warn(device.line,
                         trfIn1251("a second <%s> in the port: the driver ignores it (first on line %d)",
                                   device.tag.c_str(), it->second));
            continue;
        }
        checker.node(device, nullptr);
    }
}

} // namespace tmhost
