// The committed reference and annotations (docs/) describe the live registration: a class or member
// added, removed or changed without regenerating them fails here.

#include "ApiDump.h"
#include "HostApiFixture.h"
#include "HostApp.h"
#include "HostOptions.h"
#include "support/Files.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace scriptapitest {
namespace {

// Ends the failure messages of both documentation tests, so whoever breaks them sees the command
// to run.
const char* const kRegenerate = "regenerate them with ./dev.sh api-docs (or the build target hall_api_docs)";

// A file that cannot be opened gives an empty string and no error, so callers assert that the text
// is not empty before they compare anything.
std::string ReadDoc(const char* name) {
    std::ifstream in(std::string(HALL_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// "Class" -> base, and "Class member" -> kind ("function", "method", "property", "readonly",
/// "constant"), as written in the annotations file.
struct Annotated {
    // The base is an empty string for a class without one.
    std::map<std::string, std::string> classes;
    // The key joins class and member with a space, for example "LuaFramework.AppConst
    // NormalWebUrl" with the value "readonly".
    std::map<std::string, std::string> members;
};

// Goes through the text line by line. A field line carries no class name and belongs to the last
// class line seen, so order matters there, while a function line names its own class. Lines that
// fit none of the three patterns are skipped.
Annotated ParseAnnotations(const std::string& text) {
    static const std::regex classLine(R"(^---@class ([\w.]+)(?: : ([\w.]+))?$)");
    static const std::regex fieldLine(R"(^---@field (\w+) \S+(.*)$)");
    // The first group is greedy and gives back just enough for the last separator: "function
    // LuaFramework.Util.Int(value) end" splits into LuaFramework.Util, a dot and Int.
    static const std::regex functionLine(R"(^function ([\w.]+)([.:])(\w+)\(.*\) end$)");
    Annotated a;
    std::string current;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, classLine)) {
            current = m[1];
            // Without a base the second group did not take part in the match and converts to an
            // empty string, the same value the live side uses.
            a.classes[current] = m[2];
        } else if (std::regex_match(line, m, fieldLine)) {
            const std::string note = m[2];
            // The kind is read from the words after the type: "constant" is looked for first, then
            // "read-only", and anything else counts as a read/write property.
            a.members[current + " " + m[1].str()] = note.find("constant") != std::string::npos ? "constant"
                                                    : note.find("read-only") != std::string::npos
                                                        ? "readonly"
                                                        : "property";
        } else if (std::regex_match(line, m, functionLine)) {
            // A colon passes the object itself, so it marks a method; a dot marks a function
            // called without one.
            a.members[m[1].str() + " " + m[3].str()] = m[2] == ":" ? "method" : "function";
        }
    }
    return a;
}

class ApiDocsTest : public HostApiFixture {};

// Builds the same two maps from the file and from the live registration, then compares them both
// ways, so additions, removals and changed kinds or bases all show up.
TEST_F(ApiDocsTest, TheAnnotationsFileMatchesTheLiveRegistration) {
    const std::string text = ReadDoc("hall-api.lua");
    ASSERT_FALSE(text.empty()) << "docs/hall-api.lua is missing; " << kRegenerate;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("---@meta", 0), 0u);
    // Language servers read it as Lua: it must at least compile.
    lua_State* L = State().L();
    // Loading compiles the text without running it. The compiled chunk is left on the stack, and
    // the pop below removes it so that later use of the state finds it balanced.
    ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "=hall-api.lua"), 0) << lua_tostring(L, -1);
    lua_pop(L, 1);
    const Annotated annotated = ParseAnnotations(text);

    const nlohmann::json api = hall::DescribeScriptApi(State());
    Annotated live;
    for (const auto& cls : api["classes"]) {
        const std::string q = cls["qualified"];
        live.classes[q] = cls["base"].is_null() ? "" : cls["base"].get<std::string>();
        for (const auto& m : cls["members"]) {
            std::string kind = m["kind"];
            // The annotations know no constructor kind, so constructors and functions are both
            // reduced to whether they are called with a dot or a colon.
            if (kind == "function" || kind == "constructor")
                kind = m["static"].get<bool>() ? "function" : "method";
            live.members[q + " " + m["name"].get<std::string>()] = kind;
        }
    }
    // Adapters are listed apart from the classes. In the annotations each one is a class without a
    // base and with a single function, New.
    for (const auto& adapter : api["adapters"]) {
        const std::string q = adapter["qualified"];
        live.classes[q] = "";
        live.members[q + " New"] = "function";
    }
    std::vector<std::string> differences;
    // The first loop finds entries that are missing from the file or differ there, the second
    // finds entries the file still has but the registration does not.
    auto compare = [&](const std::map<std::string, std::string>& want,
                       const std::map<std::string, std::string>& have, const char* what) {
        for (const auto& [key, value] : want) {
            auto it = have.find(key);
            if (it == have.end())
                differences.push_back(std::string(what) + " " + key + " is not in the file");
            else if (it->second != value)
                differences.push_back(std::string(what) + " " + key + ": '" + it->second +
                                      "' in the file, '" + value + "' registered");
        }
        for (const auto& [key, value] : have)
            if (!want.contains(key))
                differences.push_back(std::string(what) + " " + key + " is no longer registered");
    };
    compare(live.classes, annotated.classes, "class");
    compare(live.members, annotated.members, "member");
    std::string report;
    // Only the first 20 differences are printed, since a stale file can have very many; the
    // message still gives the full count.
    for (std::size_t i = 0; i < differences.size() && i < 20; ++i)
        report += "\n  " + differences[i];
    EXPECT_TRUE(differences.empty()) << "docs/hall-api.lua is out of date (" << differences.size()
                                     << " differences); " << kRegenerate << report;
}

// Turns both sides into sets of plain strings, one per class and one per member with its kind. A
// member whose kind changed therefore appears twice, once as not in the file and once as no longer
// registered. Adapters are not gathered here, so a section for one in the same heading form would
// be reported as stale.
TEST_F(ApiDocsTest, TheReferenceHasASectionForEveryRegisteredClassWithItsMembers) {
    const std::string text = ReadDoc("script-api.md");
    ASSERT_FALSE(text.empty()) << "docs/script-api.md is missing; " << kRegenerate;
    static const std::regex heading(R"(^### `([\w.]+)`$)");
    // Captures the first two table cells, so a row starting "| `Int` | function |" gives Int and
    // function.
    static const std::regex row(R"(^\| `(\w+)` \| ([^|]+) \|)");
    // "Class" and "Class member kind" for every section and table row.
    std::set<std::string> documented;
    std::istringstream lines(text);
    std::string line, current;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, heading)) {
            current = m[1];
            documented.insert(current);
        } else if (!current.empty() && std::regex_search(line, m, row)) {
            documented.insert(current + " " + m[1].str() + " " + m[2].str());
        }
    }
    // Maps the kinds of the dump to the words used in the table. The lookup uses at, which throws
    // for a kind not listed, so a new kind fails the test until it is added here.
    static const std::map<std::string, std::string> titles{{"constructor", "constructor"},
                                                           {"function", "function"},
                                                           {"property", "property (read/write)"},
                                                           {"readonly", "property (read-only)"},
                                                           {"constant", "constant"}};
    std::set<std::string> registered;
    const nlohmann::json api = hall::DescribeScriptApi(State());
    for (const auto& cls : api["classes"]) {
        const std::string q = cls["qualified"];
        registered.insert(q);
        for (const auto& member : cls["members"])
            registered.insert(q + " " + member["name"].get<std::string>() + " " + titles.at(member["kind"]));
    }
    std::vector<std::string> differences;
    for (const std::string& entry : registered)
        if (!documented.contains(entry))
            differences.push_back("not in the file: " + entry);
    for (const std::string& entry : documented)
        if (!registered.contains(entry))
            differences.push_back("no longer registered: " + entry);
    std::string report;
    for (std::size_t i = 0; i < differences.size() && i < 20; ++i)
        report += "\n  " + differences[i];
    EXPECT_TRUE(differences.empty()) << "docs/script-api.md is out of date (" << differences.size()
                                     << " differences); " << kRegenerate << report;
}

// Returns a pointer into the list, valid as long as the JSON document is, or null when nothing
// matches. Every entry must have the key, because a const lookup does not create missing ones.
const nlohmann::json* FindByName(const nlohmann::json& list, const char* key, const std::string& value) {
    for (const auto& entry : list)
        if (entry[key] == value)
            return &entry;
    return nullptr;
}

// Goes through the real command line path: the options are parsed, RunHost writes the dump and
// returns, and the file is read back. The checks then pick a few entries whose kind, base or value
// is known.
TEST(ApiDumpTest, TheFlagWritesTheLiveRegistrationAndExitsWithoutRunning) {
    testsupport::ScratchFolder folder;
    const std::string file = (folder.Path() / "api.json").string();
    std::vector<std::string> args{"hallhost", "--api-dump", file};
    // The pointers refer to the strings in args, which must stay unchanged while argv is in use.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    hall::HostOptions options;
    ASSERT_EQ(hall::ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options), std::nullopt);
    ASSERT_TRUE(options.apiDump);
    EXPECT_EQ(hall::RunHost(options), hall::kExitClean);

    std::ifstream in(file);
    const nlohmann::json api = nlohmann::json::parse(in);
    const nlohmann::json* package = FindByName(api["classes"], "qualified", "Package");
    ASSERT_NE(package, nullptr);
    const nlohmann::json* make = FindByName((*package)["members"], "name", "New");
    ASSERT_NE(make, nullptr);
    EXPECT_EQ((*make)["kind"], "constructor");
    EXPECT_EQ((*make)["overloads"].size(), 2u); // one or five arguments
    const nlohmann::json* appConst = FindByName(api["classes"], "qualified", "LuaFramework.AppConst");
    ASSERT_NE(appConst, nullptr);
    EXPECT_EQ((*FindByName((*appConst)["members"], "name", "NormalWebUrl"))["kind"], "readonly");
    // A constant carries its value in the dump, so the value can be checked without a script;
    // NormalWebUrl above is only read-only.
    const nlohmann::json& bundleMode = *FindByName((*appConst)["members"], "name", "LuaBundleMode");
    EXPECT_EQ(bundleMode["kind"], "constant");
    EXPECT_EQ(bundleMode["value"], false);
    const nlohmann::json* gm = FindByName(api["classes"], "qualified", "LuaFramework.GameManager");
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ((*gm)["base"], "LuaFramework.LuaBehaviour");
    EXPECT_EQ(api["modules"][0], "Engine");
    std::set<std::string> adapters;
    for (const auto& adapter : api["adapters"])
        adapters.insert(adapter["qualified"].get<std::string>());
    EXPECT_TRUE(adapters.contains("System.Action_NotiData"));
    EXPECT_TRUE(adapters.contains("EventTriggerListener.VoidDelegate"));
    // An exact count, so adding or removing an adapter means changing this number too.
    EXPECT_EQ(adapters.size(), 12u);
}

} // namespace
} // namespace scriptapitest
