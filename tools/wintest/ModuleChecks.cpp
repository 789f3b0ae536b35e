// The module as a file: its export table and its Windows version resource.

#include "WinTest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// The names in the export directory of the loaded image, sorted.
std::vector<std::string> exportedNames (HMODULE module, DWORD& functionCount)
{
    // Walks the PE headers of the mapped image: the DOS header, then the NT headers at e_lfanew,
    // then the export data directory; every address inside is an RVA added to the module base.
    const auto* base = reinterpret_cast<const BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];

    std::vector<std::string> names;
    functionCount = 0;
    // A module without an export directory yields no names and a function count of 0, which then
    // fails both checks in checkExports.
    if (directory.VirtualAddress == 0)
        return names;

    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*> (base + exports->AddressOfNames);
    // AddressOfNames is an array of NumberOfNames RVAs, each pointing at a NUL-terminated name.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back (reinterpret_cast<const char*> (base + nameOffsets[i]));

    // NumberOfFunctions counts every export address, named or not, so it exceeds the number of
    // names when some exports exist by ordinal only.
    functionCount = exports->NumberOfFunctions;
    // Sorting makes the comparison in checkExports independent of the order of the name table.
    std::sort (names.begin(), names.end());
    return names;
}

// Joins with a comma and a space, e.g. ExitDll and InitDll give "ExitDll, InitDll".
std::string joined (const std::vector<std::string>& names)
{
    std::string result;
    for (const auto& n : names)
        result += (result.empty() ? "" : ", ") + n;
    return result;
}

void checkExports (CheckLog& log, HMODULE module)
{
    DWORD functionCount = 0;
    const auto names = exportedNames (module, functionCount);
    // Listed already sorted, like the names from exportedNames, so the two joined strings are
    // equal only when the sets match, and any extra or missing name shows in the logged text.
    const std::vector<std::string> expected { "ExitDll", "GetPluginFactory", "InitDll" };
    log.expectText ("exported names", joined (names), joined (expected));
    log.expect (functionCount == 3, "3 exported functions, none by ordinal only (" + std::to_string (functionCount) + ")");
}

// Formats as 0x plus eight upper-case hex digits, e.g. 65536 gives "0x00010000", so a mismatch
// shows each 16-bit half clearly.
std::string hex32 (DWORD value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08lX", static_cast<unsigned long> (value));
    return text;
}

void checkVersionResource (CheckLog& log, const std::wstring& modulePath)
{
    DWORD handle = 0;
    const auto size = GetFileVersionInfoSizeW (modulePath.c_str(), &handle);
    if (! log.expect (size > 0, "the module has a version resource"))
        return;

    // GetFileVersionInfoW copies the whole resource into this buffer; every VerQueryValueW pointer
    // below points into it, so it must outlive those reads.
    std::vector<BYTE> block (size);
    if (! log.expect (GetFileVersionInfoW (modulePath.c_str(), 0, size, block.data()) != 0, "the version resource reads"))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields VS_FIXEDFILEINFO; its dwSignature field is checked against the
    // fixed signature value before any other field is read.
    if (log.expect (VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &length) && fixed != nullptr
                        && fixed->dwSignature == 0xFEEF04BD,
                    "fixed version info present"))
    {
        const struct { const char* what; DWORD actual, expected; } fields[] = {
            { "fixed file version (high)",    fixed->dwFileVersionMS,    0x00010000 }, // 1.0
            { "fixed file version (low)",     fixed->dwFileVersionLS,    0x00010000 }, // .1.0
            { "fixed product version (high)", fixed->dwProductVersionMS, 0 },
            { "fixed product version (low)",  fixed->dwProductVersionLS, 0 },
            { "file flags",                   fixed->dwFileFlags,        0 },
            { "file OS",                      fixed->dwFileOS,           0 },
            { "file type",                    fixed->dwFileType,         0 },
        };
        for (const auto& f : fields)
            log.expectText (f.what, hex32 (f.actual), hex32 (f.expected));
    }

    WORD* translation = nullptr;
    // length must cover at least two WORDs, language then code page, before both are read.
    log.expect (VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translation), &length)
                    && length >= 4 && translation[0] == 0x0409 && translation[1] == 0x04E4,
                "translation is language 0x0409, code page 1252 (0x04E4)");

    const struct { const wchar_t* key; const char* expected; } strings[] = {
        { L"CompanyName",     Expected::vendor },
        { L"FileDescription", Expected::name },
        { L"FileVersion",     Expected::version },
        { L"ProductName",     Expected::name },
        { L"ProductVersion",  Expected::version },
    };
    for (const auto& s : strings)
    {
        // The block name 040904E4 is the language and code page from the translation check written
        // in hex; a string stored under another translation reads as missing.
        const auto path = std::wstring (L"\\StringFileInfo\\040904E4\\") + s.key;
        wchar_t* value = nullptr;
        // Starts as "(missing)" so an absent key fails with readable text in the log.
        std::string actual = "(missing)";
        if (VerQueryValueW (block.data(), path.c_str(), reinterpret_cast<void**> (&value), &length) && value != nullptr)
            actual = toUtf8 (reinterpret_cast<const Steinberg::char16*> (value));

        log.expectText ("version string " + narrow (s.key), actual, s.expected);
    }
}
} // namespace

void checkModuleFile (CheckLog& log, HMODULE module, const std::wstring& modulePath)
{
    log.section ("exports");
    checkExports (log, module);

    log.section ("version resource");
    checkVersionResource (log, modulePath);
}
