// The quoted includes of Source/ form no circle, and the engine's folders
// never include the editor's: the engine library builds without it. Stage
// kinds are named only where they are declared.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// File (relative to Source/) -> the files of Source/ it includes.
std::map<std::string, std::vector<std::string>> includeGraph (const fs::path& root)
{
    const std::regex quoted (R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::map<std::string, std::vector<std::string>> graph;

    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto ext = entry.path().extension();
        if (! entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;

        const auto file = entry.path().lexically_relative (root).generic_string();
        auto& edges = graph[file];
        std::ifstream in (entry.path());
        std::smatch m;
        for (std::string line; std::getline (in, line);)
            if (std::regex_search (line, m, quoted) && fs::exists (root / m[1].str()))
                edges.push_back (m[1].str());
    }
    return graph;
}

std::string topFolder (const std::string& file)
{
    return file.substr (0, file.find ('/'));
}
} // namespace

TEST (IncludeGraph, SourceHasNoCircleAndTheEngineNeverIncludesTheEditor)
{
    const auto graph = includeGraph (MORKHAAL_SOURCE_DIR);
    ASSERT_GT (graph.size(), 20u);

    std::map<std::string, int> state; // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<void (const std::string&)> visit = [&] (const std::string& file)
    {
        state[file] = 1;
        path.push_back (file);
        for (const auto& next : graph.at (file))
        {
            if (state[next] == 1)
            {
                std::string circle;
                for (const auto& p : path)
                    circle += p + " -> ";
                ADD_FAILURE() << "include circle: " << circle << next;
            }
            else if (state[next] == 0)
            {
                visit (next);
            }
        }
        path.pop_back();
        state[file] = 2;
    };

    for (const auto& [file, edges] : graph)
    {
        if (state[file] == 0)
            visit (file);

        if (topFolder (file) == "Editor")
            continue;

        for (const auto& included : edges)
            EXPECT_NE (topFolder (included), "Editor") << file << " includes " << included;
    }
}

TEST (IncludeGraph, OnlyTheRegistriesNameAStageKind)
{
    // The kinds are declared in the catalogue and the parameter table (their
    // words, prefixes and rows) and in the engine's registry (their classes
    // and pictures); everything else loops over them. A stage's own DSP
    // files may name their own kind, to find their parameters.
    const std::set<std::string> homes { "Parameters/Params.h", "Parameters/Params.cpp", "Parameters/ParameterTable.h",
                                        "Engine/StageKinds.h" };
    const std::regex namedKind (R"re(Kind::(\w+))re");

    int scanned = 0;
    for (const auto& entry : fs::recursive_directory_iterator (MORKHAAL_SOURCE_DIR))
    {
        const auto ext = entry.path().extension();
        if (! entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;

        const auto file = entry.path().lexically_relative (MORKHAAL_SOURCE_DIR).generic_string();
        ++scanned;
        if (homes.count (file) > 0 || topFolder (file) == "DSP")
            continue;

        std::ifstream in (entry.path());
        int lineNumber = 0;
        for (std::string line; std::getline (in, line);)
        {
            ++lineNumber;
            for (std::sregex_iterator it (line.begin(), line.end(), namedKind), end; it != end; ++it)
                if ((*it)[1].str() != "none")
                    ADD_FAILURE() << file << ":" << lineNumber << " names a stage kind by hand: " << line;
        }
    }
    EXPECT_GT (scanned, 20);
}
