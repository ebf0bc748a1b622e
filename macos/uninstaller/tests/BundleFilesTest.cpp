/*
 * Checks the uninstaller bundle's files against each other without running the application. The
 * property list and the interface are parsed as XML, while the script is read as plain text and
 * searched for the object names it uses. The helpers hand out bare node pointers into a parsed
 * document, so the Document must outlive each map or list made from it.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vx::macos {
namespace {

// The folder comes from a macro that the build must define; there is no default here.
const std::string bundleFolder = VX_UNINSTALLER_BUNDLE_DIR;

// xmlFreeDoc releases the whole tree, and with it the nodes that elements and topDictionary point
// to.
struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

// Parses the file strictly: no recovery, no network, and a malformed file fails the case.
Document parse(const std::string& path) {
    Document document(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING));
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the callers stop on the null document.
    EXPECT_NE(document, nullptr) << path << " is not well-formed XML";
    return document;
}

std::string name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// xmlNodeGetContent answers a new copy that the caller owns, so it is copied into the string
// before it is freed.
std::string text(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string result = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return result;
}

// Leaves out text and comment nodes. The blanks between tags are nodes too, and would upset the
// pairing by index in topDictionary.
std::vector<xmlNode*> elements(xmlNode* parent) {
    std::vector<xmlNode*> result;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            result.push_back(child);
    return result;
}

// The property list's top dictionary, key by key; each value is its element.
std::map<std::string, xmlNode*> topDictionary(xmlDoc* document) {
    std::map<std::string, xmlNode*> entries;
    xmlNode* root = xmlDocGetRootElement(document);
    // The order matters: the root is tested for null before its name is read, and the count is
    // tested before front is called.
    if (root == nullptr || name(root) != "plist" || elements(root).size() != 1 ||
        name(elements(root).front()) != "dict") {
        ADD_FAILURE() << "the property list holds no single dictionary";
        return entries;
    }
    const std::vector<xmlNode*> items = elements(elements(root).front());
    // The bound keeps i + 1 inside the list. Five items give the pairs 0-1 and 2-3, and the parity
    // check below reports the fifth.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        EXPECT_EQ(name(items[i]), "key");
        // emplace keeps the first value of a repeated key and answers false, which fails the case.
        EXPECT_TRUE(entries.emplace(text(items[i]), items[i + 1]).second)
            << "key " << text(items[i]) << " twice";
    }
    EXPECT_EQ(items.size() % 2, 0U) << "a key without a value";
    return entries;
}

// Walks the tree depth first and gathers the identifier attributes below the node; the node's own
// attribute is not read.
void collectIdentifiers(xmlNode* node, std::set<std::string>& identifiers) {
    for (xmlNode* child : elements(node)) {
        if (xmlChar* identifier =
                xmlGetProp(child, reinterpret_cast<const xmlChar*>("identifier"))) {
            identifiers.insert(reinterpret_cast<const char*>(identifier));
            xmlFree(identifier);
        }
        collectIdentifiers(child, identifiers);
    }
}

TEST(UninstallerBundle, PropertyListNamesTheExecutableTheInterfaceAndPinsX8664) {
    Document plist = parse(bundleFolder + "/Info.plist");
    ASSERT_NE(plist, nullptr);
    std::map<std::string, xmlNode*> entries = topDictionary(plist.get());

    const std::map<std::string, std::string> strings = {
        {"CFBundleExecutable", "Uninstaller"},
        {"CFBundlePackageType", "APPL"},
        {"NSMainNibFile", "MainMenu"},
        {"NSPrincipalClass", "NSApplication"},
    };
    for (const auto& [key, value] : strings) {
        // Must stop the case here, because operator[] on a missing key would insert a null node
        // that name then reads.
        ASSERT_TRUE(entries.contains(key)) << key;
        EXPECT_EQ(name(entries[key]), "string") << key;
        EXPECT_EQ(text(entries[key]), value) << key;
    }
    // The script runtime runs the bundle's script only when the application says it has one.
    ASSERT_TRUE(entries.contains("NSAppleScriptEnabled"));
    // A property list writes a boolean as an element of its own, so the element's name is the
    // value.
    EXPECT_EQ(name(entries["NSAppleScriptEnabled"]), "true");

    // The executable is built for 64-bit x86 alone, and the system must not run it otherwise.
    ASSERT_TRUE(entries.contains("LSArchitecturePriority"));
    ASSERT_EQ(name(entries["LSArchitecturePriority"]), "array");
    std::vector<std::string> architectures;
    for (xmlNode* architecture : elements(entries["LSArchitecturePriority"]))
        architectures.push_back(text(architecture));
    // The whole list is compared, so a second architecture fails as surely as a missing one.
    EXPECT_EQ(architectures, std::vector<std::string>{"x86_64"});
    ASSERT_TRUE(entries.contains("LSRequiresNativeExecution"));
    EXPECT_EQ(name(entries["LSRequiresNativeExecution"]), "true");
}

TEST(UninstallerBundle, InterfaceHoldsEveryObjectTheScriptNames) {
    Document interface = parse(bundleFolder + "/MainMenu.xib");
    ASSERT_NE(interface, nullptr);
    ASSERT_EQ(name(xmlDocGetRootElement(interface.get())), "document");
    std::set<std::string> identifiers;
    collectIdentifiers(xmlDocGetRootElement(interface.get()), identifiers);

    std::ifstream scriptFile(bundleFolder + "/Uninstall.applescript");
    ASSERT_TRUE(scriptFile) << "no Uninstall.applescript";
    std::stringstream script;
    script << scriptFile.rdbuf();
    const std::string source = script.str();
    EXPECT_NE(source.find("on clicked theObject"), std::string::npos);

    // Captures the quoted name after one of the three phrases: button "cancel" gives cancel. The
    // raw string's own delimiter lets the pattern hold quotes and parentheses.
    const std::regex named(R"re((?:text field|button|name of theObject is) "([^"]+)")re");
    std::set<std::string> namesInScript;
    for (std::sregex_iterator match(source.begin(), source.end(), named), end; match != end;
         ++match)
        namesInScript.insert((*match)[1]);
    // The exact set also catches a pattern that matches nothing, which would let the loop below
    // pass without a check. An object newly named in the script must be added here.
    EXPECT_EQ(namesInScript, (std::set<std::string>{"cancel", "status", "uninstall"}));
    for (const std::string& scriptName : namesInScript)
        EXPECT_TRUE(identifiers.contains(scriptName)) << scriptName << " is not in the interface";
}

} // namespace
} // namespace vx::macos
