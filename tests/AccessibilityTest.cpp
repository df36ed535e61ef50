// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>

#include "support/AccessibilityBus.h"
#include "support/Desktop.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// One accessible as the helper prints it.
struct Node {
    int depth = 0;
    std::string role, name, description, states, text;
    // Commas are put around both sides so that a whole state is matched: "active" is found in
    // "active,visible" but not in "inactive,visible".
    bool has(const std::string& state) const {
        return ("," + states + ",").find("," + state + ",") != std::string::npos;
    }
};

Node parse(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) {
        fields.push_back(field);
    }
    // A short line leaves its last fields empty instead of out of range.
    fields.resize(7);
    Node node{std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4], ""};
    // The text and the caret are split by the same separator as the fields, so they are joined
    // again here: "text=caf" and "caret=3" become "caf|caret=3".
    if (fields[5].starts_with("text=")) {
        node.text = fields[5].substr(5) + "|" + fields[6];
    }
    return node;
}

// The real program on Xvfb with openbox and a tray, its accessibility turned on by the bus as a
// screen reader's start turns it on, read through AT-SPI.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.start();
        for (const char* text : {"caf\u00e9 con leche", "  uno\ndos", "cafetera"}) {
            desktop.x.copy(text);
        }
        // The text copied last is the one waited for. The tests rely on the order this gives: the
        // newest entry, "cafetera", is the list's first row.
        ASSERT_TRUE(eventually(
            [&] { return desktop.tavelo.storeContent().find("cafetera") != std::string::npos; }));
    }

    std::vector<Node> tree() const {
        std::vector<Node> nodes;
        for (const auto& line : bus.tavelosTree()) {
            nodes.push_back(parse(line));
        }
        return nodes;
    }
    static std::vector<Node> withRole(const std::vector<Node>& nodes, const std::string& role) {
        std::vector<Node> found;
        std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(found),
                     [&](const Node& node) { return node.role == role; });
        return found;
    }
    // The tree once `ready` holds of it (or as it is after `limit`).
    std::vector<Node> treeOnce(const std::function<bool(const std::vector<Node>&)>& ready,
                               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::vector<Node> nodes;
        // The outcome of the wait is dropped on purpose: after a timeout the caller still gets the
        // last tree read, and its own expectations fail with that tree printed.
        eventually(
            [&] {
                nodes = tree();
                return ready(nodes);
            },
            limit);
        return nodes;
    }
    static std::string dump(const std::vector<Node>& nodes) {
        std::string text;
        for (const auto& node : nodes) {
            text += std::string(std::size_t(node.depth) * 2, ' ') + node.role + " '" + node.name +
                    "' (" + node.description + ") [" + node.states + "] " + node.text + "\n";
        }
        return text;
    }
    // The names come in tree order, which the tests compare with the order of the rows.
    std::vector<std::string> names(const std::vector<Node>& nodes) {
        std::vector<std::string> found;
        for (const auto& item : withRole(nodes, "list item")) {
            found.push_back(item.name);
        }
        return found;
    }

    // The bus is built from the desktop's environment, so the desktop has to be declared first; it
    // is also destroyed last, after the bus.
    test::Desktop desktop{"openbox"};
    test::AccessibilityBus bus{desktop.x.environment()};
};

TEST_F(AccessibilityTest, ThePanelIsANamedWindowWithASearchFieldAndAListOfWhatMatches) {
    desktop.showWithHotKey();
    // The first read waits as a first start does: the session's desktop portal, which the
    // toolkit asks for its settings, may be starting beside it.
    auto nodes = treeOnce([&](const auto& n) { return names(n).size() == 3; }, test::kColdStart);
    const auto windows = withRole(nodes, "frame");
    ASSERT_FALSE(windows.empty()) << dump(nodes) << desktop.tavelo.process().errors();
    EXPECT_EQ(windows[0].name, "Historial del portapapeles") << dump(nodes);
    EXPECT_TRUE(windows[0].has("active")) << dump(nodes);
    ASSERT_EQ(withRole(nodes, "text").size(), 1u) << dump(nodes);
    EXPECT_EQ(withRole(nodes, "text")[0].name, "Buscar");
    // An empty field has nothing before the separator and its caret at 0.
    EXPECT_EQ(withRole(nodes, "text")[0].text, "|caret=0");
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"cafetera", "uno", "caf\u00e9 con leche"}))
        << "each item named by its entry's first line";
    const auto items = withRole(nodes, "list item");
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The description counts from 1, the loop from 0: the first item is told as "Ctrl+1".
        // Selection and focus are both expected on that item and on no other.
        EXPECT_EQ(items[i].description, "Ctrl+" + std::to_string(i + 1));
        EXPECT_EQ(items[i].has("selected"), i == 0) << dump(nodes);
        EXPECT_EQ(items[i].has("focused"), i == 0) << dump(nodes);
    }

    // Filtering, then moving the selection.
    desktop.typeText("caf");
    nodes = treeOnce([&](const auto& n) { return names(n).size() == 2; });
    EXPECT_EQ(withRole(nodes, "text")[0].text, "caf|caret=3") << dump(nodes);
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"cafetera", "caf\u00e9 con leche"}));
    desktop.keys({"Down"});
    // The wait is for the second row to be selected, not just for two rows, which were there
    // before the key was pressed.
    nodes = treeOnce([&](const auto& n) {
        const auto rows = withRole(n, "list item");
        return rows.size() == 2 && rows[1].has("selected");
    });
    EXPECT_FALSE(withRole(nodes, "list item")[0].has("selected")) << dump(nodes);
    EXPECT_TRUE(withRole(nodes, "list item")[1].has("focused")) << dump(nodes);

    // Composed with a dead key, as on a Spanish keyboard.
    desktop.keys({"dead_acute", "e"});
    // The two key presses make one character, so the query grows from "caf" to four characters,
    // and the caret is at 4 although the last one takes two bytes in UTF-8. "cafetera" no longer
    // matches.
    nodes = treeOnce([&](const auto& n) { return names(n).size() == 1; });
    EXPECT_EQ(withRole(nodes, "text")[0].text, "caf\u00e9|caret=4") << dump(nodes);
    EXPECT_EQ(names(nodes), std::vector<std::string>{"caf\u00e9 con leche"});

    // Nothing matches: the list is empty and its text is there to read.
    desktop.typeText("zz");
    nodes = treeOnce([&](const auto& n) { return names(n).empty(); });
    const auto labels = withRole(nodes, "label");
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const Node& label) {
        return label.name == "Sin elementos" && label.has("showing");
    })) << dump(nodes);
}

TEST_F(AccessibilityTest, MovingFilteringAndDeletingAreAnnounced) {
    desktop.showWithHotKey();
    // The panel has to be complete before the listener starts, or the events of its first
    // appearance could pass for answers to the keys below.
    ASSERT_TRUE(eventually([&] { return names(tree()).size() == 3; }, test::kColdStart));
    auto listener = bus.listen();
    // The whole output since the listener started is searched, so an event proves something only
    // if it could not have been printed by an earlier step.
    const auto heard = [&](const std::string& event) {
        return eventually([&] { return listener->output().find(event) != std::string::npos; });
    };
    desktop.keys({"Down"});
    EXPECT_TRUE(heard("object:state-changed:focused|list item|uno|1")) << listener->output();
    EXPECT_TRUE(heard("object:state-changed:selected|list item|uno|1")) << listener->output();
    desktop.typeText("c");
    EXPECT_TRUE(heard("object:text-changed:insert|text|Buscar|0")) << listener->output();
    // "c" occurs in "cafetera" and in "café con leche" but not in the entry named "uno", so
    // filtering takes a row out of the list.
    EXPECT_TRUE(heard("object:children-changed:remove|list|Historial|-1")) << listener->output();
    // The selection went back to the first row with the new query.
    EXPECT_TRUE(heard("object:state-changed:focused|list item|cafetera|1")) << listener->output();
    // Counts the removals heard so far. Filtering has already caused at least one, so finding the
    // event once more in the output would not show that the deletion was announced; only a higher
    // count does.
    const auto removals = [&] {
        const std::string heardSoFar = listener->output();
        std::size_t count = 0;
        for (auto at = heardSoFar.find("children-changed:remove"); at != std::string::npos;
             at = heardSoFar.find("children-changed:remove", at + 1)) {
            ++count;
        }
        return count;
    };
    // Taken before the key is pressed, since the removal may be heard at once.
    const std::size_t before = removals();
    desktop.keys({"ctrl+BackSpace"});
    EXPECT_TRUE(eventually([&] { return removals() > before; })) << listener->output();
    // With "cafetera" gone, the other match of "c" moves up to the first row and takes the focus.
    EXPECT_TRUE(heard("object:state-changed:focused|list item|caf\u00e9 con leche|1"))
        << listener->output();
}

// A screen reader keeps what it has read of an object until an event tells it otherwise. One
// that read the panel while it was hidden finds the query focused once the panel is back and
// typing goes on there: it follows the caret to the query only then.
TEST_F(AccessibilityTest, AReaderThatReadTheHiddenPanelFindsTheQueryFocusedOnceItIsBack) {
    desktop.showWithHotKey();
    ASSERT_TRUE(eventually([&] { return names(tree()).size() == 3; }, test::kColdStart));
    desktop.keys({"Escape"});
    ASSERT_TRUE(desktop.hidden());
    auto listener = bus.listen();
    desktop.showWithHotKey();
    ASSERT_TRUE(eventually([&] {
        const auto frames = withRole(tree(), "frame");
        return !frames.empty() && frames[0].has("active");
    }));
    desktop.typeText("c");
    EXPECT_TRUE(eventually([&] {
        return listener->output().find("object:text-caret-moved|text|Buscar|1|focused") !=
               std::string::npos;
    })) << listener->output();
}

TEST_F(AccessibilityTest, TheTrayMenuReadsAsAMenuOfItsEntries) {
    // A separate run of the program turns the login entry on and has to end first, so that the
    // menu opened below finds it checked.
    test::Process loginOn({TAVELO_BINARY, "--login", "on"}, desktop.tavelo.environment());
    ASSERT_EQ(loginOn.wait(test::kColdStart), 0) << loginOn.errors();
    auto listener = bus.listen();
    ASSERT_TRUE(desktop.openTrayMenu()) << "the menu did not open";
    // A popup menu is no child of the application: a screen reader meets it as its entries
    // take the focus.
    desktop.keys({"Down"});
    ASSERT_TRUE(eventually([&] {
        return listener->output().find(
                   "object:state-changed:focused|menu item|Mostrar "
                   "historial (Super+Ctrl+V)|1") != std::string::npos;
    })) << listener->output();
    std::vector<Node> entries;
    const std::vector<std::string> expected = {"Tavelo 0.1.0",
                                               "",
                                               "Mostrar historial (Super+Ctrl+V)",
                                               "Limpiar historial",
                                               "Abrir al iniciar sesi\u00f3n",
                                               "",
                                               "Salir de Tavelo"};
    // The menu's lines, once the listener has printed them all.
    eventually([&] {
        // The entries follow the line "menu", whose six characters with both line breaks are
        // skipped. Reading stops at the first line that does not begin with "1|", so later events
        // are not taken for entries.
        const std::string output = listener->output();
        std::istringstream heard(output.substr(output.find("\nmenu\n") + 6));
        // Each attempt parses the output from the start, so what an earlier, incomplete reading
        // found is thrown away and not counted twice.
        entries.clear();
        for (std::string line; std::getline(heard, line) && line.starts_with("1|");) {
            entries.push_back(parse(line));
        }
        return entries.size() >= expected.size();
    });
    // This has to end the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(entries.size(), expected.size()) << dump(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i]) << dump(entries);
    }
    EXPECT_FALSE(entries[0].has("enabled")) << "the version cannot be chosen";
    EXPECT_TRUE(entries[2].has("enabled"));
    EXPECT_TRUE(entries[4].has("checked")) << "its check mark" << dump(entries);
    desktop.keys({"Escape"});
}

}  // namespace
}  // namespace tavelo
