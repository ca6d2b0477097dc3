// SPDX-License-Identifier: MIT
// The source tree's modules, read off the real #include lines: the toolkit never reaches into
// the program or its packaging, neither the toolkit's modules nor the program's rooms include
// each other in a cycle, and each toolkit module's library links exactly the toolkit modules
// it includes. The test prints the graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_root = AIRPLOT_SOURCE_DIR;

// "toolkit/render", "app/window", "app" for app/main.cpp, "packaging"; empty for the rest
// (system headers, tests, benchmarks).
std::string module_of(const std::string& path) {
    const std::size_t first = path.find('/');
    if (first == std::string::npos) return "";
    const std::string top = path.substr(0, first);
    if (top == "packaging") return top;
    if (top != "toolkit" && top != "app") return "";
    const std::size_t second = path.find('/', first + 1);
    return second == std::string::npos ? top : path.substr(0, second);
}

// The header of a `#include "header"` line, or empty.
std::string quoted_include(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return "";
    const std::size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

struct Include {
    std::string file;  // the including file, from the source root
    std::string header;
};

// Module to module, with the #include lines that make each edge.
using Graph = std::map<std::string, std::map<std::string, std::vector<Include>>>;

Graph module_graph() {
    Graph graph;
    for (const char* top : {"toolkit", "app", "packaging"}) {
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(source_root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            const std::string file = fs::relative(entry.path(), source_root).generic_string();
            const std::string from = module_of(file);
            graph[from];
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                const std::string header = quoted_include(line);
                const std::string to = module_of(header);
                if (!to.empty() && to != from) graph[from][to].push_back({file, header});
            }
        }
    }
    return graph;
}

bool in_toolkit(const std::string& module) {
    return module.rfind("toolkit/", 0) == 0;
}

// The program's rooms, app/main.cpp's "app" left out: it sits above them all.
bool in_program_rooms(const std::string& module) {
    return module.rfind("app/", 0) == 0;
}

// A cycle through the modules `keep` accepts, as "a -> b -> a"; empty when there is none.
template <typename Keep>
std::string find_cycle(const Graph& graph, Keep keep) {
    std::map<std::string, int> state;  // 1 on the path being walked, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> walk = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        const auto edges = graph.find(module);
        if (edges != graph.end()) {
            for (const auto& [to, includes] : edges->second) {
                if (!keep(to)) continue;
                if (state[to] == 1) {
                    for (auto it = std::find(path.begin(), path.end(), to); it != path.end(); ++it)
                        cycle += *it + " -> ";
                    cycle += to;
                    return true;
                }
                if (state[to] == 0 && walk(to)) return true;
            }
        }
        path.pop_back();
        state[module] = 2;
        return false;
    };
    for (const auto& [module, edges] : graph)
        if (keep(module) && state[module] == 0 && walk(module)) return cycle;
    return "";
}

// The toolkit libraries that `module`'s CMakeLists.txt links its own library with.
std::set<std::string> linked_toolkit_modules(const std::string& module) {
    const std::string text =
        testing_support::read_file((source_root / module / "CMakeLists.txt").string());
    const std::string own = "toolkit_" + module.substr(std::string("toolkit/").size());
    std::set<std::string> linked;
    const std::string call = "target_link_libraries(";
    for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at)) {
        const std::size_t end = text.find(')', at);
        std::size_t name = text.find("toolkit_", at + call.size());
        while (name != std::string::npos && name < end) {
            std::size_t stop = name;
            while (stop < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[stop])) || text[stop] == '_'))
                ++stop;
            const std::string library = text.substr(name, stop - name);
            if (library != own) linked.insert("toolkit/" + library.substr(8));
            name = text.find("toolkit_", stop);
        }
        at = end;
    }
    return linked;
}

TEST(ModuleGraph, PrintedForTheReader) {
    const Graph graph = module_graph();
    ASSERT_TRUE(graph.count("toolkit/render")) << "no toolkit under " << source_root;
    for (const auto& [from, edges] : graph)
        for (const auto& [to, includes] : edges) std::cout << from << " -> " << to << "\n";
}

TEST(ModuleGraph, TheToolkitIncludesNeitherTheProgramNorItsPackaging) {
    for (const auto& [from, edges] : module_graph()) {
        if (!in_toolkit(from)) continue;
        for (const auto& [to, includes] : edges)
            if (!in_toolkit(to))
                for (const Include& include : includes)
                    ADD_FAILURE() << include.file << " includes " << include.header;
    }
}

TEST(ModuleGraph, ToolkitModulesIncludeEachOtherWithoutACycle) {
    EXPECT_EQ(find_cycle(module_graph(), in_toolkit), "");
}

TEST(ModuleGraph, ProgramRoomsIncludeEachOtherWithoutACycle) {
    EXPECT_EQ(find_cycle(module_graph(), in_program_rooms), "");
}

TEST(ModuleGraph, EachToolkitLibraryLinksTheModulesItIncludes) {
    for (const auto& [module, edges] : module_graph()) {
        if (!in_toolkit(module)) continue;
        std::set<std::string> included;
        for (const auto& [to, includes] : edges) included.insert(to);
        EXPECT_EQ(linked_toolkit_modules(module), included) << module;
    }
}

}  // namespace
