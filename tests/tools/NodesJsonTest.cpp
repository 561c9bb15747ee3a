// The list page's data: every text a door or a folder's name brings is a JSON string that
// can neither end its string nor close the page's markup.
#include <gtest/gtest.h>

#include <string>

#include "tools/doorwatch/web/NodesJson.h"

namespace {

using doorwatch::web::JsonString;

TEST(NodesJson, TextsStayInsideTheirStrings) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"ALICE WALKER", "\"ALICE WALKER\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\DOORS", "\"C:\\\\DOORS\""},
        {"</script>", "\"\\u003c/script\\u003e\""},
        {"a&b", "\"a\\u0026b\""},
        {std::string("\x1b[2J\x07\x7f", 6), "\"\\u001b[2J\\u0007\\u007f\""},
        {"line\nnext", "\"line\\nnext\""},
        {"\xe2\x95\x90", "\"\xe2\x95\x90\""},  // UTF-8 as it is
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

// Two entries share node 4: the one without a pid set is named "4", the one with pid 321 is named
// "4.321", which keeps them apart. The busy entry still carries every field, empty or zero, so
// both objects have the same shape.
TEST(NodesJson, ListsNodesInEachStateAndTheRefusals) {
    doorwatch::Survey survey;
    doorwatch::NodeEntry answered;
    answered.node = 4;
    answered.state = doorwatch::NodeEntry::State::kAnswered;
    answered.minutes = 12;
    answered.userName = "RON PRICE";
    answered.doorTitle = "- SF Beckon -";
    answered.keyHolder = "root@web";
    doorwatch::NodeEntry busy;
    busy.node = 4;
    busy.pid = 321;
    busy.state = doorwatch::NodeEntry::State::kBusy;
    survey.nodes = {answered, busy};
    // Folder, reason and socket names are joined into one text, in the form "folder: reason; holds
    // node1.sock".
    survey.refused.push_back({"/tmp/beckon-1000", "is open to other users", {"node1.sock"}});
    EXPECT_EQ(doorwatch::web::NodesJson(survey),
              "{\"nodes\":[{\"name\":\"4\",\"node\":4,\"user\":\"?\",\"state\":\"answered\","
              "\"caller\":\"RON PRICE\",\"door\":\"- SF Beckon -\",\"minutes\":12,"
              "\"keys\":\"root@web\"},{\"name\":\"4.321\",\"node\":4,\"user\":\"?\","
              "\"state\":\"busy\",\"caller\":\"\",\"door\":\"\",\"minutes\":0,\"keys\":\"\"}],"
              "\"refused\":[\"/tmp/beckon-1000: is open to other users; holds node1.sock\"]}");
    // An empty survey still gives both arrays.
    EXPECT_EQ(doorwatch::web::NodesJson({}), "{\"nodes\":[],\"refused\":[]}");
}

}  // namespace
