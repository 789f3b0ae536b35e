#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// What the tests of the command-line host's outputs find in their scratch folders.

// A folder's names in the order the system lists them (what a walk of it meets first), "." and
// ".." included.
inline std::vector<std::string> namesInListedOrder (const std::string& folder)
{
    std::vector<std::string> names;

    if (auto* dir = opendir (folder.c_str()))
    {
        while (const auto* entry = readdir (dir))
            names.push_back (entry->d_name);

        closedir (dir);
    }

    return names;
}

// A folder's entries, sorted.
inline std::vector<std::string> namesIn (const std::string& folder)
{
    auto names = namesInListedOrder (folder);
    names.erase (std::remove_if (names.begin(), names.end(), [] (const std::string& name) { return name == "." || name == ".."; }),
                 names.end());
    std::sort (names.begin(), names.end());
    return names;
}

inline std::string bytesOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

// What is at a path, not following links: its kind and permission bits, inode, device numbers,
// size and time of change, where a link points, a regular file's bytes and a folder's entries.
inline std::string stateOf (const std::string& path)
{
    struct stat info {};

    if (lstat (path.c_str(), &info) != 0)
        return "nothing";

    std::ostringstream s;
    s << "mode " << std::oct << info.st_mode << std::dec << ", inode " << info.st_ino << ", device " << info.st_rdev
      << ", " << info.st_size << " bytes, changed " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;

    if (S_ISLNK (info.st_mode))
    {
        char target[4096];
        const auto length = readlink (path.c_str(), target, sizeof (target));
        s << ", to " << std::string (target, (size_t) std::max<ssize_t> (0, length));
    }
    else if (S_ISREG (info.st_mode))
    {
        s << ", holding \"" << bytesOf (path) << "\"";
    }
    else if (S_ISDIR (info.st_mode))
    {
        s << ", with";

        for (const auto& name : namesIn (path))
            s << " " << name;
    }

    return s.str();
}

// Every entry of a folder and what it is, subfolders included: what a test expects to find again.
inline std::string stateOfFolder (const std::string& folder)
{
    std::string state;

    for (const auto& name : namesIn (folder))
    {
        const auto path = folder + "/" + name;
        state += name + ": " + stateOf (path) + "\n";
        struct stat info {};

        if (lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
            state += stateOfFolder (path);
    }

    return state;
}

inline std::string systemReason (int error)
{
    return std::strerror (error);
}

