/*
 * Checks the built library from outside, first through the dynamic symbols that nm lists, then by
 * loading it and calling a function found by name.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

TEST(SharedLibrary, ExportsOnlyTheTwoEntryPoints)
{
    FILE* listing = popen("nm -D --defined-only '" LUMORA_SHARED_LIBRARY "'", "r");
    ASSERT_NE(listing, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, listing) != nullptr) {
        char type = 0;
        char name[400];
        unsigned long long address;
        if (sscanf(line, "%llx %c %399s", &address, &type, name) == 3)
            names.insert(name);
    }
    // A status of 0 shows that nm itself succeeded; popen can succeed even when the command fails.
    ASSERT_EQ(pclose(listing), 0);
    EXPECT_EQ(names, (std::set<std::string>{"dwImportDoc", "dwImportType"}));
}

TEST(SharedLibrary, EntryPointsWorkWhenLoaded)
{
    // RTLD_NOW resolves the library's symbols during the load, so a missing one fails here and not
    // at a later call.
    void* library = dlopen(LUMORA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using TypeFunction = short (*)(char*);
    auto type = reinterpret_cast<TypeFunction>(dlsym(library, "dwImportType"));
    ASSERT_NE(type, nullptr);
    char description[64] = {};
    EXPECT_EQ(type(description), 1);
    EXPECT_STREQ(description, "Lumora f\xFCr DOS (*.txt)");
    EXPECT_NE(dlsym(library, "dwImportDoc"), nullptr);
    dlclose(library);
}
