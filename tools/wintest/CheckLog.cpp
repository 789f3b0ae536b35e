/*
 * Prints each check as an ok or FAIL line and counts it in the log's passed or failed tally, and
 * turns UTF-16, wide strings and raw bytes into printable text for those lines. expectText and
 * expectBytes compare, then go through expect, showing both values only on failure.
 */
#include "WinTest.h"

#include <cstdio>
#include <cstring>

bool CheckLog::expect (bool ok, const std::string& what)
{
    std::printf ("  %s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
    // Flushed at once so every line is out before a later hang or forced exit ends the process.
    std::fflush (stdout);
    ++(ok ? passed : failed);
    return ok;
}

bool CheckLog::expectText (const std::string& what, const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return expect (true, what + " is \"" + expected + "\"");

    return expect (false, what + " is \"" + actual + "\", expected \"" + expected + "\"");
}

bool CheckLog::expectBytes (const std::string& what, const void* actual, const std::uint8_t (&expected)[16])
{
    const auto text = hexBytes (actual, 16);
    if (std::memcmp (actual, expected, 16) == 0)
        return expect (true, what + " is " + text);

    return expect (false, what + " is " + text + ", expected " + hexBytes (expected, 16));
}

void CheckLog::section (const std::string& title)
{
    std::printf ("\n== %s\n", title.c_str());
    std::fflush (stdout);
}

std::string toUtf8 (const Steinberg::char16* text)
{
    std::wstring wide;
    for (; text != nullptr && *text != 0; ++text)
        wide += static_cast<wchar_t> (*text);

    // The first call only measures the size needed, including the terminating null that the -1
    // length asks for.
    std::string result (static_cast<size_t> (WideCharToMultiByte (CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide.c_str(), -1, result.data(), static_cast<int> (result.size()), nullptr, nullptr);
    // Drops that trailing null, so an empty input gives "".
    result.resize (std::strlen (result.c_str()));
    return result;
}

std::string narrow (const std::wstring& text)
{
    std::string result;
    for (auto c : text)
        result += c < 128 ? static_cast<char> (c) : '?';
    return result;
}

std::string hexBytes (const void* data, int size)
{
    std::string result;
    char byte[4];
    for (int i = 0; i < size; ++i)
    {
        // Four bytes hold " FF" plus its null; only the first byte has no leading space, so bytes
        // 0x01 0xAB give "01 AB".
        std::snprintf (byte, sizeof (byte), i == 0 ? "%02X" : " %02X", static_cast<const unsigned char*> (data)[i]);
        result += byte;
    }
    return result;
}
