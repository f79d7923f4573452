#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/driver.h"
#include "platform/platform.h"
#include "tests/support/convert.h"

namespace {

// Runs a look-up with `here` as the current directory and PATH set to the
// given entries (or unset), and puts both back afterwards.
struct LookupScene {
    TempDir here;
    std::filesystem::path oldDirectory;
    bool pathWasSet;
    std::string oldPath;

    LookupScene()
    {
        oldDirectory = std::filesystem::current_path();
        const char* path = getenv("PATH");
        pathWasSet = path != nullptr;
        oldPath = pathWasSet ? path : "";
        std::filesystem::current_path(here.path);
    }
    ~LookupScene()
    {
        std::filesystem::current_path(oldDirectory);
        if (pathWasSet)
            setenv("PATH", oldPath.c_str(), 1);
        else
            unsetenv("PATH");
    }
    void SetPath(const std::vector<std::string>& entries)
    {
        std::string value;
        for (size_t i = 0; i < entries.size(); ++i)
            value += (i > 0 ? std::string(1, PathListSeparator()) : "") + entries[i];
        setenv("PATH", value.c_str(), 1);
    }
};

// A host's look-up: the current directory, then PATH, no root.
std::string Find(const char* layoutName)
{
    DosLookups lookups;
    return FindLayoutFile(lookups, layoutName, HostSettings()).path;
}

}  // namespace

TEST(LayoutLookup, CurrentDirectoryFirstAsTheBareName)
{
    LookupScene scene;
    TempDir onPath;
    WriteFileBytes(scene.here.path + "/standard.lay", "x");
    WriteFileBytes(onPath.path + "/STANDARD.LAY", "x");
    scene.SetPath({onPath.path});
    EXPECT_EQ(Find(""), "STANDARD.LAY");
    EXPECT_EQ(Find("Standard"), "Standard.LAY");
}

TEST(LayoutLookup, PathEntriesInOrderAsFormed)
{
    LookupScene scene;
    TempDir first;
    TempDir second;
    TempDir third;
    WriteFileBytes(second.path + "/brief.lay", "x");
    WriteFileBytes(third.path + "/BRIEF.LAY", "x");
    // A directory of the name is no layout file.
    std::filesystem::create_directory(first.path + "/BRIEF.LAY");

    scene.SetPath({"/nonexistent", "", first.path, second.path + "/", third.path});
    EXPECT_EQ(Find("BRIEF"), second.path + "//BRIEF.LAY");
    scene.SetPath({third.path, second.path});
    EXPECT_EQ(Find("BRIEF"), third.path + "/BRIEF.LAY");
}

TEST(LayoutLookup, NotFoundGivesTheBareName)
{
    LookupScene scene;
    TempDir elsewhere;
    WriteFileBytes(elsewhere.path + "/BRIEF.LAY", "x");
    unsetenv("PATH");
    EXPECT_EQ(Find("BRIEF"), "BRIEF.LAY");
    scene.SetPath({""});
    EXPECT_EQ(Find("BRIEF"), "BRIEF.LAY");
    scene.SetPath({"/nonexistent"});
    EXPECT_EQ(Find(""), "STANDARD.LAY");
    // A name that carries its directory is handed on whole.
    EXPECT_EQ(Find((elsewhere.path + "\\brief").c_str()), elsewhere.path + "\\brief.LAY");
}
