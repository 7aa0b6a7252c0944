#include "station.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tmhost {

using tinyxml2::XMLElement;

bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, 0);
    if (errno || *end || end == begin || v < low || v > high) return false;
    *value = v;
    return true;
}

bool parseEndpoint(const std::string& text, Endpoint* endpoint) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    int64_t port;
    if (!parseNumber(text.substr(colon + 1), 1, 65535, &port)) return false;
    endpoint->host = text.substr(0, colon);
    endpoint->port = uint16_t(port);
    return true;
}

namespace {

struct Parser {
    std::string file;
    std::string* error;

    bool fail(const XMLElement* at, const std::string& what) {
        *error = file + ":" + std::to_string(at ? at->GetLineNum() : 0) + ": " + what;
        return false;
    }

    bool attrNumber(const XMLElement* e, const char* name, int64_t low, int64_t high, int64_t* value,
                    bool required) {
        const char* text = e->Attribute(name);
        if (!text)
            return required ? fail(e, std::string("<") + e->Name() + "> needs " + name + "=\"...\"") : true;
        if (!parseNumber(text, low, high, value))
            return fail(e, std::string("bad ") + name + "=\"" + text + "\" (a number from " +
                               std::to_string(low) + " to " + std::to_string(high) + ")");
        return true;
    }

    bool numbers(const XMLElement* e, std::vector<uint16_t>* out) {
        const char* text = e->Attribute("numbers");
        if (!text) return fail(e, "<objects> needs numbers=\"...\"");
        std::stringstream list(text);
        std::string item;
        while (std::getline(list, item, ',')) {
            size_t dash = item.find('-');
            int64_t first, last;
            if (dash == std::string::npos) {
                if (!parseNumber(item, 0, 65535, &first))
                    return fail(e, "bad object number \"" + item + "\"");
                last = first;
            } else if (!parseNumber(item.substr(0, dash), 0, 65535, &first) ||
                       !parseNumber(item.substr(dash + 1), first, 65535, &last)) {
                return fail(e, "bad object range \"" + item + "\"");
            }
            for (int64_t n = first; n <= last; ++n)
                out->push_back(uint16_t(n));
        }
        return true;
    }

    void node(const XMLElement* e, ConfigNode* out) {
        out->tag = e->Name();
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
            out->props.emplace_back(a->Name(), a->Value());
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            out->children.emplace_back();
            node(c, &out->children.back());
        }
    }

    bool transport(const XMLElement* e, TransportConfig* t) {
        const char* kind = e->Attribute("kind");
        if (!kind) return fail(e, "<transport> needs kind=\"...\"");
        t->kind = kind;
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
            t->attrs[a->Name()] = a->Value();
        if (t->kind == "udp") {
            const char* local = e->Attribute("local");
            const char* remote = e->Attribute("remote");
            if (!local || !remote)
                return fail(e, "udp transport needs local=\"host:port\" and remote=\"host:port\"");
            if (!parseEndpoint(local, &t->local))
                return fail(e, std::string("bad local endpoint \"") + local + "\"");
            if (!parseEndpoint(remote, &t->remote))
                return fail(e, std::string("bad remote endpoint \"") + remote + "\"");
            return true;
        }
        if (t->kind != "sim-rqbus" && t->kind != "sim-xalt" && t->kind != "none")
            return fail(e, "unknown transport \"" + t->kind + "\" (sim-rqbus, sim-xalt, udp or none)");
        return true;
    }

    bool port(const XMLElement* e, PortConfig* p) {
        int64_t d = 0, a = 0, pp = 0, code = 0, link = 1;
        p->line = e->GetLineNum();
        if (!attrNumber(e, "d", 0, 0xFFFFFFFFll, &d, true) ||
            !attrNumber(e, "a", INT32_MIN, INT32_MAX, &a, true) ||
            !attrNumber(e, "p", INT32_MIN, INT32_MAX, &pp, true) ||
            !attrNumber(e, "code", 0, 255, &code, false) ||
            !attrNumber(e, "link", INT32_MIN, INT32_MAX, &link, false))
            return false;
        p->d = uint32_t(d);
        p->a = int32_t(a);
        p->p = int32_t(pp);
        p->code = uint8_t(code);
        p->linkState = int32_t(link);
        p->transport.kind = "none";
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            std::string name = c->Name();
            if (name == "transport") {
                if (!transport(c, &p->transport)) return false;
            } else if (name == "objects") {
                ObjectSet set;
                const char* cls = c->Attribute("class");
                if (!cls) return fail(c, "<objects> needs class=\"status\" or class=\"analog\"");
                if (std::string(cls) == "status")
                    set.objectClass = 0x8000;
                else if (std::string(cls) == "analog")
                    set.objectClass = 0x8001;
                else
                    return fail(c, std::string("unknown object class \"") + cls + "\"");
                int64_t oa, ob;
                if (!attrNumber(c, "a", 0, 255, &oa, true) || !attrNumber(c, "b", 0, 255, &ob, true) ||
                    !numbers(c, &set.numbers))
                    return false;
                set.a = uint8_t(oa);
                set.b = uint8_t(ob);
                p->objects.push_back(set);
            } else if (name == "config") {
                for (const XMLElement* n = c->FirstChildElement(); n; n = n->NextSiblingElement()) {
                    p->devices.emplace_back();
                    node(n, &p->devices.back());
                }
            } else {
                return fail(c, "unknown element <" + name + "> in <port>");
            }
        }
        return true;
    }
};

} // namespace

bool parseStation(const std::string& xml, const std::string& fileName, Station* station, std::string* error) {
    tinyxml2::XMLDocument doc;
    Parser parser{fileName, error};
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
        *error = fileName + ":" + std::to_string(doc.ErrorLineNum()) + ": XML syntax error (" +
                 doc.ErrorName() + ")";
        return false;
    }
    const XMLElement* root = doc.RootElement();
    if (!root || std::string(root->Name()) != "station")
        return parser.fail(root, "the root element must be <station>");
    *station = Station{};
    if (const char* name = root->Attribute("name")) station->name = name;
    for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::string(e->Name()) != "port")
            return parser.fail(e, std::string("unknown element <") + e->Name() + ">");
        station->ports.emplace_back();
        if (!parser.port(e, &station->ports.back())) return false;
    }
    if (station->ports.empty()) return parser.fail(root, "the station has no <port>");
    return true;
}

bool loadStation(const std::string& path, Station* station, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ":0: cannot read the file";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseStation(text.str(), path, station, error);
}

} // namespace tmhost
