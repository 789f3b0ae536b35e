// What a window shows: its client area read back through GDI into a 32-bit DIB, and written out
// as an uncompressed-filter PNG (zlib from the MinGW sysroot does the deflating).

#include "WinTest.h"

#include <zlib.h>

#include <cstdio>

// Copies the window's client area from its DC into a 32-bit DIB; a zero-sized client area or a
// failed copy returns a default Picture.
Picture Picture::capture (HWND window)
{
    RECT client {};
    GetClientRect (window, &client);

    Picture picture;
    picture.width = client.right - client.left;
    picture.height = client.bottom - client.top;
    if (picture.width <= 0 || picture.height <= 0)
        return {};

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    // A negative height makes the DIB top-down, so row y starts at pixel index y * width.
    info.bmiHeader.biHeight = -picture.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    auto* windowDc = GetDC (window);
    auto* memoryDc = CreateCompatibleDC (windowDc);
    void* bits = nullptr;
    auto* dib = CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memoryDc, dib);
    // BitBlt is attempted only when the DIB section got its bits, since otherwise there is nothing
    // to read back.
    const auto copied = bits != nullptr
                     && BitBlt (memoryDc, 0, 0, picture.width, picture.height, windowDc, 0, 0, SRCCOPY) != 0;
    // GdiFlush makes sure the batched blit has reached the DIB memory before the CPU reads it.
    GdiFlush();
    if (copied)
    {
        const auto* first = static_cast<const std::uint32_t*> (bits);
        // At 32 bits per pixel each row is exactly width words, so the buffer holds width * height
        // pixels with no row padding.
        picture.pixels.assign (first, first + picture.width * picture.height);
    }
    // The previous bitmap is selected back before DeleteObject, since a bitmap still selected into
    // a DC cannot be deleted.
    SelectObject (memoryDc, previous);
    DeleteObject (dib);
    DeleteDC (memoryDc);
    ReleaseDC (window, windowDc);

    if (! copied)
        return {};
    return picture;
}

namespace
{
// Writes the most significant byte first, e.g. 13 gives 00 00 00 0D, the byte order PNG uses for
// its integers.
void appendBigEndian (std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char> ((value >> shift) & 0xff);
}

// A chunk is length, type, data and CRC; the length counts only the data, while the CRC covers
// type and data, which is why it starts at start.
void appendChunk (std::string& out, const char* type, const std::string& data)
{
    appendBigEndian (out, static_cast<std::uint32_t> (data.size()));
    const auto start = out.size();
    out.append (type, 4);
    out += data;
    const auto crc = crc32 (0, reinterpret_cast<const Bytef*> (out.data() + start), static_cast<uInt> (out.size() - start));
    appendBigEndian (out, static_cast<std::uint32_t> (crc));
}
} // namespace

bool Picture::writePng (const std::wstring& path) const
{
    if (empty())
        return false;

    // 8-bit RGB rows, each led by filter type 0
    std::string rows;
    // Each row is one filter byte plus three bytes per pixel, e.g. width 2 gives 7 bytes per row.
    rows.reserve (static_cast<size_t> (height) * (1 + 3 * static_cast<size_t> (width)));
    for (int y = 0; y < height; ++y)
    {
        rows += '\0';
        for (int x = 0; x < width; ++x)
        {
            const auto p = at (x, y);
            rows += static_cast<char> (red (p));
            rows += static_cast<char> (green (p));
            rows += static_cast<char> (blue (p));
        }
    }

    // compressBound gives the worst-case output size; compress2 writes the real size back into
    // packedSize, and the string is trimmed to it.
    auto packedSize = compressBound (static_cast<uLong> (rows.size()));
    std::string packed (packedSize, '\0');
    if (compress2 (reinterpret_cast<Bytef*> (packed.data()), &packedSize,
                   reinterpret_cast<const Bytef*> (rows.data()), static_cast<uLong> (rows.size()), 6) != Z_OK)
        return false;
    packed.resize (packedSize);

    std::string header;
    // IHDR data is width, height and five one-byte fields, 13 bytes in all.
    appendBigEndian (header, static_cast<std::uint32_t> (width));
    appendBigEndian (header, static_cast<std::uint32_t> (height));
    header += std::string ("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter set, no interlace

    std::string file ("\x89PNG\r\n\x1a\n", 8);
    appendChunk (file, "IHDR", header);
    appendChunk (file, "IDAT", packed);
    appendChunk (file, "IEND", {});

    auto* stream = _wfopen (path.c_str(), L"wb");
    if (stream == nullptr)
        return false;
    const auto written = std::fwrite (file.data(), 1, file.size(), stream) == file.size();
    // The stream is closed even when the write fell short, and success needs both a full write and
    // a clean close.
    return std::fclose (stream) == 0 && written;
}
