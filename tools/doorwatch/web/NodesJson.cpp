// The survey as JSON.
#include "tools/doorwatch/web/NodesJson.h"

#include <cstdio>

namespace doorwatch::web {

// Builds the list page's JSON by appending to a string. JsonString quotes and escapes one text,
// and NodesJson puts every text value through it, while node numbers and minutes go in bare as
// JSON numbers. Bytes from 0x80 up are copied as they are, so UTF-8 in the input stays UTF-8 in
// the output.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            default:
                // < and > too, so the text can never close a script element it lands in.
                if (u < 0x20 || c == '<' || c == '>' || c == '&' || u == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// An empty survey still gives both arrays, as {"nodes":[],"refused":[]}. Entries keep the survey's
// order.
std::string NodesJson(const Survey& survey) {
    std::string out = "{\"nodes\":[";
    for (size_t i = 0; i < survey.nodes.size(); ++i) {
        const NodeEntry& n = survey.nodes[i];
        // Any state other than the two tested here is reported as "denied".
        const char* state = n.state == NodeEntry::State::kAnswered ? "answered"
                            : n.state == NodeEntry::State::kBusy   ? "busy"
                                                                   : "denied";
        out += i == 0 ? "{" : ",{";
        out += "\"name\":" + JsonString(n.Name());
        out += ",\"node\":" + std::to_string(n.node);
        out += ",\"user\":" + JsonString(n.doorUserKnown ? UserName(n.doorUser) : "?");
        out += ",\"state\":" + JsonString(state);
        out += ",\"caller\":" + JsonString(n.userName);
        out += ",\"door\":" + JsonString(n.doorTitle);
        out += ",\"minutes\":" + std::to_string(n.minutes);
        out += ",\"keys\":" + JsonString(n.keyHolder);
        out += "}";
    }
    out += "],\"refused\":[";
    for (size_t i = 0; i < survey.refused.size(); ++i)
        out += (i == 0 ? "" : ",") + JsonString(survey.refused[i].Line());
    return out + "]}";
}

}  // namespace doorwatch::web
