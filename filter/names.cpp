#include "filter/names.h"

#include <vector>

#include "platform/platform.h"

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool HasDrive(const char* name)
{
    char c = name[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}

// Adds the components of `path` to `parts`: "." and empty ones are dropped,
// ".." takes the last one back. False when ".." finds nothing to take back.
bool AddComponents(const std::string& path, std::vector<std::string>& parts)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

// The part of `folder` below `root`; a folder elsewhere counts as the root.
std::string FolderBelowRoot(const std::string& root, const std::string& folder)
{
    if (folder.compare(0, root.size(), root) != 0)
        return std::string();
    if (folder.size() > root.size() && !IsSeparator(folder[root.size()]) && !IsSeparator(root.back()))
        return std::string();
    return folder.substr(root.size());
}

}  // namespace

bool IsAbsoluteDosName(const char* name)
{
    return IsSeparator(name[0]) || (HasDrive(name) && IsSeparator(name[2]));
}

namespace {

// The components below `root` at which PlaceDosName places a name; false when
// the name leaves the root or names the root itself.
bool PartsBelowRoot(const std::string& root, const std::string& folder, const char* name,
                    std::vector<std::string>& parts)
{
    if (HasDrive(name))
        name += 2;
    if (!IsSeparator(name[0]) && !AddComponents(FolderBelowRoot(root, folder), parts))
        return false;
    return AddComponents(name, parts) && !parts.empty();
}

std::string Joined(std::string path, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        if (!path.empty() && !IsSeparator(path.back()))
            path += '/';
        path += part;
    }
    return path;
}

}  // namespace

std::string PlaceDosName(const std::string& root, const std::string& folder, const char* name)
{
    if (root.empty())
        return DosNameIn(folder, name);
    std::vector<std::string> parts;
    if (!PartsBelowRoot(root, folder, name, parts))
        return std::string();
    return Joined(root, parts);
}

namespace {

// The look-up of our own below the root, where the system's cannot decide.
int OpenFoundBelowRoot(DosLookups& lookups, const std::string& root, const std::vector<std::string>& parts)
{
    std::string path = ResolveDosPath(lookups, Joined(root, parts).c_str());
    if (path.empty())
        return -1;
    int file = OpenDosFile(lookups, path.c_str());
    if (file >= 0 && !FileLiesInside(lookups, file, path, root)) {
        CloseDescriptor(file);
        return -1;
    }
    return file;
}

// One look-up of OpenPlacedFile, with the name in one form.
int OpenPlacedName(DosLookups& lookups, const std::string& root, const std::string& folder, const char* name)
{
    if (root.empty())
        return OpenDosFile(lookups, PlaceDosName(root, folder, name).c_str());
    std::vector<std::string> parts;
    if (!PartsBelowRoot(root, folder, name, parts))
        return -1;
    int file = -1;
    if (OpenDosFileBeneath(lookups, root, Joined(std::string(), parts), &file))
        return file;
    return OpenFoundBelowRoot(lookups, root, parts);
}

// OpenPlacedName, with `absent` set when the look-up has found that nothing
// of that name is there, which PlacedNameExists would then find too.
int OpenPlacedNameOrAbsent(DosLookups& lookups, const std::string& root, const std::string& folder,
                           const char* name, bool* absent)
{
    *absent = false;
    if (root.empty())
        return OpenPlacedName(lookups, root, folder, name);
    std::vector<std::string> parts;
    if (!PartsBelowRoot(root, folder, name, parts)) {
        *absent = true;
        return -1;
    }
    int file = -1;
    if (OpenDosFileBeneathOrAbsent(lookups, root, Joined(std::string(), parts), &file, absent))
        return file;
    return OpenFoundBelowRoot(lookups, root, parts);
}

// One look-up of PlacedFileExists, with the name in one form.
bool PlacedNameExists(DosLookups& lookups, const std::string& root, const std::string& folder, const char* name)
{
    if (root.empty())
        return DosFileExists(lookups, PlaceDosName(root, folder, name).c_str());
    std::vector<std::string> parts;
    if (!PartsBelowRoot(root, folder, name, parts))
        return false;
    bool exists = false;
    if (DosFileExistsBeneath(lookups, root, Joined(std::string(), parts), &exists))
        return exists;
    std::string path = ResolveDosPath(lookups, Joined(root, parts).c_str());
    return !path.empty() && DosFileExists(lookups, path.c_str()) && PathLiesInside(lookups, path, root);
}

// The name in the system's own form, when it has one that differs from the
// DOS bytes (letters above 0x7F): a folder copied from a DOS disk holds it so.
std::string SystemFormIfOther(const char* name)
{
    std::string other = DosNameInSystemForm(name);
    return other != name ? other : std::string();
}

}  // namespace

// The name as the document gives it first, then in the system's own form.
int OpenPlacedFile(DosLookups& lookups, const std::string& root, const std::string& folder, const char* name)
{
    int file = OpenPlacedName(lookups, root, folder, name);
    if (file >= 0)
        return file;
    std::string other = SystemFormIfOther(name);
    return other.empty() ? -1 : OpenPlacedName(lookups, root, folder, other.c_str());
}

int OpenPlacedFileOrAbsent(DosLookups& lookups, const std::string& root, const std::string& folder,
                           const char* name, bool* absent)
{
    int file = OpenPlacedNameOrAbsent(lookups, root, folder, name, absent);
    if (file >= 0)
        return file;
    std::string other = SystemFormIfOther(name);
    if (other.empty())
        return -1;
    bool otherAbsent = false;
    file = OpenPlacedNameOrAbsent(lookups, root, folder, other.c_str(), &otherAbsent);
    *absent = file < 0 && *absent && otherAbsent;
    return file;
}

bool PlacedFileExists(DosLookups& lookups, const std::string& root, const std::string& folder, const char* name)
{
    if (PlacedNameExists(lookups, root, folder, name))
        return true;
    std::string other = SystemFormIfOther(name);
    return !other.empty() && PlacedNameExists(lookups, root, folder, other.c_str());
}
