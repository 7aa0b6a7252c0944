#include "station.h"

#include "driver_config.h"
#include "lang.h"
#include "text.h"

#include "testhost/files.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <tuple>

namespace tmhost {

using tinyxml2::XMLElement;

// Accepts a text that is, as a whole, one decimal or 0x number within the limits. `value` is
// written on success alone, and callers rely on that to keep a default they stored beforehand.
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty()) return false;
    // Index of the first character after an optional sign. A lone 0 passes the leading-zero test
    // below because nothing follows it, while 007 and -07 do not.
    size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool hex = text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] | 0x20) == 'x';
    if (!hex && text.size() > digits + 1 && text[digits] == '0') return false; // would read as octal
    // strtoll skips leading blanks by itself, so " 5" has to be refused here.
    if (text.find_first_of(" \t\r\n") != std::string::npos) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    // A remaining character means trailing junk. This also catches a bare 0x, where strtoll reads
    // the 0 and stops at the x.
    if (errno || *end || end == begin || v < low || v > high) return false;
    *value = v;
    return true;
}

// Expands a list such as 7,1-3 into 1,2,3,7: ascending and without duplicates, whatever the order
// or overlap in the text. Limits must lie within 0 to 65535, since the results are 16-bit and
// values serve as indexes. `out` changes on success alone; on failure `bad` holds the refused
// item, or nothing when an item was empty.
bool parseNumberList(const std::string& text, int64_t low, int64_t high, std::vector<uint16_t>* out,
                     std::string* bad) {
    std::stringstream list(text);
    std::string item;
    // Each range counted in at its ends: a long list of overlapping ranges costs no more than its text.
    std::vector<int32_t> starts(size_t(std::max<int64_t>(high, 0)) + 2);
    bool any = false;
    while (std::getline(list, item, ',')) {
        // The search starts at the second character so that a leading minus is read as a sign and
        // not as the dash of a range.
        size_t dash = item.find('-', 1);
        int64_t first, last;
        // The upper end is parsed with the lower end as its minimum, so 8-3 is refused while 8-8
        // is one number.
        bool ok = dash == std::string::npos ? parseNumber(item, low, high, &first) && (last = first, true)
                                            : parseNumber(item.substr(0, dash), low, high, &first) &&
                                                  parseNumber(item.substr(dash + 1), first, high, &last);
        if (!ok) {
            *bad = item;
            return false;
        }
        // Marks where a range opens and, one past its end, where it closes. For 2-4,4-6 that is +1
        // at 2 and 4, and -1 at 5 and 7. The array has a slot beyond `high` for a range that ends
        // there.
        ++starts[size_t(first)];
        --starts[size_t(last) + 1];
        any = true;
    }
    // getline yields no item after a final comma, so 1,2, would otherwise pass; an empty text
    // yields no items at all.
    if (!any || (!text.empty() && text.back() == ',')) {
        *bad = "";
        return false;
    }
    out->clear();
    // The number of ranges open at n. In the example above it runs 1,1,2,1,1 from 2 to 6 and drops
    // to 0 at 7, so 4 is listed once.
    int32_t open = 0;
    for (size_t n = 0; n + 1 < starts.size(); ++n)
        if ((open += starts[n]) > 0) out->push_back(uint16_t(n));
    return true;
}

// Takes four decimal parts from 0 to 255. The digit test refuses signs and hex, which parseNumber
// would accept, and parseNumber refuses leading zeros as in 127.0.0.01.
static bool ipv4(const std::string& host) {
    if (host == "localhost") return true;
    std::stringstream parts(host);
    std::string part;
    int count = 0;
    int64_t v;
    while (std::getline(parts, part, '.'))
        if (++count > 4 || part.find_first_not_of("0123456789") != std::string::npos ||
            !parseNumber(part, 0, 255, &v))
            return false;
    // getline drops an empty last part, so 1.2.3.4. also counts four and needs the test for a
    // final dot.
    return count == 4 && host.back() != '.';
}

bool parseEndpoint(const std::string& text, Endpoint* endpoint, std::string* why) {
    std::string reason;
    size_t colon = text.rfind(':');
    int64_t port = 0;
    if (colon == std::string::npos || colon == 0)
        reason = tr("HOST:PORT, such as 127.0.0.1:47101");
    else if (!ipv4(text.substr(0, colon)))
        reason = tr("the host must be a numeric IPv4 address such as 127.0.0.1, or localhost");
    else if (!parseNumber(text.substr(colon + 1), 1, 65535, &port))
        reason = tr("the port must be a number from 1 to 65535");
    if (!reason.empty()) {
        if (why) *why = reason;
        return false;
    }
    endpoint->host = text.substr(0, colon);
    endpoint->port = uint16_t(port);
    return true;
}

// Returns the candidate most likely meant, or an empty string when none is close enough. On a tie
// the earlier candidate wins, so the order of the list matters.
std::string closestName(const std::string& name, const std::vector<std::string>& candidates) {
    // Edits, with two neighbours swapped counting as one.
    auto distance = [](const std::string& a, const std::string& b) {
        // Case is ignored, so `Kind` is at distance 0 from `kind` and gets suggested even though
        // names are matched exactly elsewhere.
        auto same = [&](size_t i, size_t j) {
            return std::tolower(static_cast<unsigned char>(a[i])) ==
                   std::tolower(static_cast<unsigned char>(b[j]));
        };
        // d[i][j] is the distance between the first i characters of a and the first j of b. The
        // borders are pure deletions and insertions.
        std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
        for (size_t i = 0; i <= a.size(); ++i)
            d[i][0] = i;
        for (size_t j = 0; j <= b.size(); ++j)
            d[0][j] = j;
        for (size_t i = 1; i <= a.size(); ++i)
            for (size_t j = 1; j <= b.size(); ++j) {
                // The cheapest of dropping a character, adding one, or replacing one, which costs
                // nothing when the two are the same.
                d[i][j] = std::min(
                    {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
                // Makes `knid` one edit away from `kind`; by single replacements it would be two.
                if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1))
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[a.size()][b.size()];
    };
    std::string best;
    size_t bestDistance = 3; // at most two letters wrong, and fewer for short names
    for (const std::string& c : candidates) {
        size_t d = distance(name, c);
        // The limit grows with the candidate: one edit for `kind`, two for `password`. For
        // `transport` a third of the length would allow three, but the starting value of
        // bestDistance holds it at two.
        if (d < bestDistance && d <= std::max<size_t>(1, c.size() / 3)) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

namespace {

struct Parser {
    std::string file;
    std::string* error;
    size_t objectCount = 0; // over all ports

    bool fail(const tinyxml2::XMLNode* at, const std::string& what) {
        *error = file + ":" + std::to_string(at ? at->GetLineNum() : 1) + ": " + what;
        return false;
    }

    // Elements hold elements and attributes only: text there would be dropped unseen.
    bool noText(const XMLElement* e) {
        for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
            const tinyxml2::XMLText* text = n->ToText();
            if (!text) continue;
            std::string all = text->Value(), shown;
            size_t first = all.find_first_not_of(" \t\r\n"), last = all.find_last_not_of(" \t\r\n");
            if (first != std::string::npos) all = all.substr(first, last - first + 1);
            shown = escapedText(all.substr(0, 20)) + (all.size() > 20 ? "..." : "");
            return fail(n, trf("text \"%s\" in <%s> (it holds elements and attributes only)", shown.c_str(),
                               e->Name()));
        }
        return true;
    }

    // Every attribute of `e` among `known`, or an error naming the closest known one.
    bool onlyKnown(const XMLElement* e, const std::vector<std::string>& known) {
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            if (std::find(known.begin(), known.end(), a->Name()) != known.end()) continue;
            std::string near = closestName(a->Name(), known);
            if (!near.empty())
                return fail(e, trf("unknown attribute `%s` of <%s>; did you mean `%s`?", a->Name(), e->Name(),
                                   near.c_str()));
            std::string list;
            for (const std::string& k : known)
                list += (list.empty() ? "" : ", ") + k;
            return fail(e, known.empty()
                               ? trf("unknown attribute `%s` of <%s> (it takes none)", a->Name(), e->Name())
                               : trf("unknown attribute `%s` of <%s> (it takes %s)", a->Name(), e->Name(),
                                     list.c_str()));
        }
        return true;
    }

    bool unknownElement(const XMLElement* e, const std::string& where,
                        const std::vector<std::string>& known) {
        std::string near = closestName(e->Name(), known);
        return fail(e, near.empty() ? trf("unknown element <%s> in <%s>", e->Name(), where.c_str())
                                    : trf("unknown element <%s> in <%s>; did you mean <%s>?", e->Name(),
                                          where.c_str(), near.c_str()));
    }

    bool attrNumber(const XMLElement* e, const char* name, int64_t low, int64_t high, int64_t* value,
                    bool required) {
        const char* text = e->Attribute(name);
        if (!text) return required ? fail(e, trf("<%s> needs %s=\"...\"", e->Name(), name)) : true;
        if (!parseNumber(text, low, high, value)) {
            std::string t = text;
            bool zeros = t.size() > 1 && t[0] == '0' && (t[1] | 0x20) != 'x';
            return fail(
                e, trf(zeros ? trLater("bad %s=\"%s\" (a number from %lld to %lld, without leading zeros)")
                             : trLater("bad %s=\"%s\" (a number from %lld to %lld)"),
                       name, escapedText(text).c_str(), (long long)low, (long long)high));
        }
        return true;
    }

    // The driver's text: code page 1251, or an error naming what that cannot hold.
    bool cp1251(const tinyxml2::XMLNode* at, int line, const std::string& what, const std::string& text,
                std::string* out) {
        size_t bad = 0;
        if (utf8ToCp1251(text, out, &bad)) return true;
        *error =
            file + ":" + std::to_string(line ? line : at->GetLineNum()) + ": " +
            trf("%s holds %s, which code page 1251 cannot hold (the driver takes its texts in windows-1251)",
                what.c_str(), codePointText(text, bad).c_str());
        return false;
    }

    bool node(const XMLElement* e, ConfigNode* out) {
        if (!noText(e)) return false;
        out->line = e->GetLineNum();
        if (!cp1251(e, 0, trf("the tag <%s>", e->Name()), e->Name(), &out->tag)) return false;
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            std::string name, value;
            if (!cp1251(e, a->GetLineNum(), trf("the name `%s`", a->Name()), a->Name(), &name) ||
                !cp1251(e, a->GetLineNum(), std::string("`") + a->Name() + "`", a->Value(), &value))
                return false;
            out->props.emplace_back(name, value);
            out->propLines.push_back(a->GetLineNum());
        }
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            out->children.emplace_back();
            if (!node(c, &out->children.back())) return false;
        }
        return true;
    }

    bool transport(const XMLElement* e, TransportConfig* t) {
        const char* kind = e->Attribute("kind");
        if (!kind) return fail(e, tr("<transport> needs kind=\"...\" (sim-rqbus, sim-xalt, udp or none)"));
        t->kind = kind;
        t->line = e->GetLineNum();
        if (e->FirstChildElement()) return fail(e->FirstChildElement(), tr("<transport> holds no elements"));
        if (!noText(e)) return false;
        if (t->kind == "udp") {
            if (!onlyKnown(e, {"kind", "local", "remote", "silence"})) return false;
            const char* local = e->Attribute("local");
            const char* remote = e->Attribute("remote");
            if (!local || !remote)
                return fail(e, tr("udp transport needs local=\"host:port\" and remote=\"host:port\""));
            std::string why;
            if (!parseEndpoint(local, &t->local, &why))
                return fail(e,
                            trf("bad local endpoint \"%s\" (%s)", escapedText(local).c_str(), why.c_str()));
            if (!parseEndpoint(remote, &t->remote, &why))
                return fail(e,
                            trf("bad remote endpoint \"%s\" (%s)", escapedText(remote).c_str(), why.c_str()));
            int64_t silence = 10;
            if (!attrNumber(e, "silence", 0, 86400, &silence, false)) return false;
            t->silenceSeconds = int(silence);
            return true;
        }
        if (t->kind == "none") return onlyKnown(e, {"kind"});
        if (t->kind != "sim-rqbus" && t->kind != "sim-xalt") {
            std::string near = closestName(t->kind, {"sim-rqbus", "sim-xalt", "udp", "none"});
            return fail(
                e, near.empty()
                       ? trf("unknown transport \"%s\" (sim-rqbus, sim-xalt, udp or none)",
                             escapedText(t->kind).c_str())
                       : trf("unknown transport \"%s\" (sim-rqbus, sim-xalt, udp or none; did you mean %s?)",
                             escapedText(t->kind).c_str(), near.c_str()));
        }
        std::vector<std::string> known = simSettingNames(t->kind);
        known.insert(known.begin(), "kind");
        if (!onlyKnown(e, known)) return false;
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
            if (std::string(a->Name()) != "kind") t->attrs[a->Name()] = a->Value();
        std::string what, key;
        if (!checkSimSettings(t->kind, t->attrs, &what, &key)) return fail(e, what);
        // The simulated device, like a real one, keeps its password in code page 1251.
        for (auto& [name, value] : t->attrs)
            if (!cp1251(e, 0, "`" + name + "`", std::string(value), &value)) return false;
        return true;
    }

    bool objects(const XMLElement* c, ObjectSet* set) {
        if (!onlyKnown(c, {"class", "a", "b", "numbers"})) return false;
        if (c->FirstChildElement()) return fail(c->FirstChildElement(), tr("<objects> holds no elements"));
        if (!noText(c)) return false;
        const char* cls = c->Attribute("class");
        if (!cls) return fail(c, tr("<objects> needs class=\"status\" or class=\"analog\""));
        if (std::string(cls) == "status")
            set->objectClass = 0x8000;
        else if (std::string(cls) == "analog")
            set->objectClass = 0x8001;
        else
            return fail(c, trf("unknown object class \"%s\" (status or analog)", escapedText(cls).c_str()));
        int64_t oa, ob;
        if (!attrNumber(c, "a", 0, 255, &oa, true) || !attrNumber(c, "b", 0, 255, &ob, true)) return false;
        set->a = uint8_t(oa);
        set->b = uint8_t(ob);
        const char* text = c->Attribute("numbers");
        if (!text) return fail(c, tr("<objects> needs numbers=\"...\""));
        std::string bad;
        if (!parseNumberList(text, 0, 65535, &set->numbers, &bad))
            return fail(c, bad.empty() ? trf("bad numbers=\"%s\" (numbers and ranges from 0 to 65535 such as "
                                             "1-8,12; an empty item)",
                                             escapedText(text).c_str())
                                       : trf("bad numbers=\"%s\" (numbers and ranges from 0 to 65535 such as "
                                             "1-8,12; \"%s\" is not one)",
                                             escapedText(text).c_str(), escapedText(bad).c_str()));
        objectCount += set->numbers.size();
        if (objectCount > kMaxObjects)
            return fail(
                c, trf("more than %zu configured objects in the station (the bench host keeps %zu at most)",
                       kMaxObjects, kMaxObjects));
        return true;
    }

    bool port(const XMLElement* e, PortConfig* p) {
        if (!onlyKnown(e, {"d", "a", "p", "code", "link"}) || !noText(e)) return false;
        int64_t d = 0, a = 0, pp = 0, code = 0, link = 1;
        p->line = e->GetLineNum();
        // -1 ends a device address, so no part of a port's address may be 0xFFFFFFFF.
        if (!attrNumber(e, "d", 0, 0xFFFFFFFEll, &d, true) || !attrNumber(e, "a", 0, 65535, &a, true) ||
            !attrNumber(e, "p", 0, 65535, &pp, true) || !attrNumber(e, "code", 0, 255, &code, false) ||
            !attrNumber(e, "link", INT32_MIN, INT32_MAX, &link, false))
            return false;
        p->d = uint32_t(d);
        p->a = int32_t(a);
        p->p = int32_t(pp);
        p->code = uint8_t(code);
        p->linkState = int32_t(link);
        bool haveTransport = false, haveConfig = false;
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            std::string name = c->Name();
            if (name == "transport") {
                if (haveTransport) return fail(c, tr("a second <transport> in <port> (one per port)"));
                haveTransport = true;
                if (!transport(c, &p->transport)) return false;
            } else if (name == "objects") {
                p->objects.emplace_back();
                if (!objects(c, &p->objects.back())) return false;
            } else if (name == "config") {
                if (haveConfig) return fail(c, tr("a second <config> in <port> (one per port)"));
                haveConfig = true;
                if (!onlyKnown(c, {}) || !noText(c)) return false;
                for (const XMLElement* n = c->FirstChildElement(); n; n = n->NextSiblingElement()) {
                    p->devices.emplace_back();
                    if (!node(n, &p->devices.back())) return false;
                }
            } else {
                return unknownElement(c, "port", {"transport", "objects", "config"});
            }
        }
        if (!haveTransport)
            return fail(e, tr("<port> needs a <transport> (kind sim-rqbus, sim-xalt, udp or none)"));
        return true;
    }
};

} // namespace

namespace {

std::string lineAt(const std::string& fileName, const std::string& text, size_t at) {
    return fileName + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
}

// The encoding the XML declaration names, lower case; "" without one.
std::string declaredEncoding(const std::string& xml) {
    if (xml.compare(0, 5, "<?xml") != 0) return "";
    size_t end = xml.find("?>");
    size_t at = xml.find("encoding", 5);
    if (end == std::string::npos || at == std::string::npos || at > end) return "";
    at = xml.find_first_of("\"'", at);
    if (at == std::string::npos || at > end) return "";
    size_t close = xml.find(xml[at], at + 1);
    if (close == std::string::npos || close > end) return "";
    std::string name = xml.substr(at + 1, close - at - 1);
    for (char& ch : name)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

// The file as UTF-8 text, from UTF-8 or, where its declaration says so, windows-1251.
bool asUtf8(const std::string& bytes, const std::string& fileName, std::string* text, std::string* error) {
    // UTF-16, as some editors save text, begins with its byte order mark or with "<" and a zero byte.
    if (bytes.size() >= 2 && ((uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) ||
                              (uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) ||
                              (bytes[0] == '<' && bytes[1] == 0) || (bytes[0] == 0 && bytes[1] == '<'))) {
        *error = fileName + ":1: " + tr("the file is UTF-16 text; save the file as UTF-8");
        return false;
    }
    std::string xml = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    // The XML reader stops at a NUL byte as at the end of the text.
    if (size_t nul = xml.find('\0'); nul != std::string::npos) {
        *error = lineAt(fileName, xml, nul) + ": " + tr("a NUL byte (a station file is XML text)");
        return false;
    }
    std::string encoding = declaredEncoding(xml);
    if (encoding == "windows-1251" || encoding == "cp1251") {
        if (size_t bad = xml.find('\x98'); bad != std::string::npos) {
            *error =
                lineAt(fileName, xml, bad) + ": " + tr("byte 0x98, which is no character of windows-1251");
            return false;
        }
        *text = cp1251ToUtf8(xml);
        return true;
    }
    if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
        encoding != "ascii") {
        *error = fileName + ":1: " +
                 trf("the encoding \"%s\" is not read (UTF-8 or windows-1251); save the file as UTF-8",
                     escapedText(encoding).c_str());
        return false;
    }
    if (size_t bad = utf8Fault(xml); bad != std::string::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", unsigned(uint8_t(xml[bad])));
        *error = lineAt(fileName, xml, bad) + ": " +
                 trf("byte %s is not UTF-8; save the file as UTF-8, or declare its code page: <?xml "
                     "version=\"1.0\" encoding=\"windows-1251\"?>",
                     byte);
        return false;
    }
    *text = std::move(xml);
    return true;
}

} // namespace

bool parseStation(const std::string& bytes, const std::string& fileName, Station* station,
                  std::string* error) {
    tinyxml2::XMLDocument doc;
    Parser parser{fileName, error};
    std::string xml;
    if (!asUtf8(bytes, fileName, &xml, error)) return false;
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
        *error = fileName + ":" + std::to_string(std::max(1, doc.ErrorLineNum())) + ": " +
                 trf("XML syntax error (%s)", doc.ErrorName());
        return false;
    }
    const XMLElement* root = doc.RootElement();
    if (!root) return parser.fail(root, tr("the file holds no element; the root element must be <station>"));
    if (std::string(root->Name()) != "station")
        return parser.fail(root, tr("the root element must be <station>"));
    if (const XMLElement* second = root->NextSiblingElement())
        return parser.fail(second,
                           trf("a second root element <%s> (a file holds one <station>)", second->Name()));
    if (!parser.onlyKnown(root, {"name", "language"}) || !parser.noText(root)) return false;
    *station = Station{};
    station->file = fileName;
    if (const char* name = root->Attribute("name")) station->name = name;
    if (const char* language = root->Attribute("language")) {
        if (std::strcmp(language, "ru") != 0 && std::strcmp(language, "en") != 0)
            return parser.fail(
                root, trf("bad language=\"%s\" (en or ru: the language of the driver's texts, as the "
                          "host's language flag selects it)",
                          escapedText(language).c_str()));
        station->russianDriver = std::strcmp(language, "ru") == 0;
    }
    std::map<std::tuple<uint32_t, int32_t, int32_t>, int> addresses;
    for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::string(e->Name()) != "port") return parser.unknownElement(e, "station", {"port"});
        if (station->ports.size() == kMaxPorts)
            return parser.fail(
                e, trf("more than %zu ports (the bench host serves %zu at most)", kMaxPorts, kMaxPorts));
        station->ports.emplace_back();
        PortConfig& p = station->ports.back();
        if (!parser.port(e, &p)) return false;
        auto [it, fresh] = addresses.insert({{p.d, p.a, p.p}, p.line});
        if (!fresh)
            return parser.fail(e, trf("port d=%u a=%d p=%d again (first on line %d)", unsigned(p.d), int(p.a),
                                      int(p.p), it->second));
    }
    if (station->ports.empty()) return parser.fail(root, tr("the station has no <port>"));
    for (const PortConfig& p : station->ports)
        checkDriverConfig(p, &station->warnings);
    return true;
}

bool loadStation(const std::string& path, Station* station, std::string* error) {
    std::string text;
    if (!th::readFile(path, &text)) {
        *error = path + ":0: " + tr("cannot read the file");
        return false;
    }
    return parseStation(text, path, station, error);
}

} // namespace tmhost
