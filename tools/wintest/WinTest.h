#pragma once

// The Windows test host's shared pieces: what the module must publish, and the check log.

#include <windows.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What a host must find in the module.
namespace Expected
{
inline constexpr const char* name = "Vessane Tirel";
inline constexpr const char* vendor = "Oblek Audio";
inline constexpr const char* version = "1.0.1";
inline constexpr const char* subCategories = "Instrument|Synth";
inline constexpr const char* url = VESSANE_COMPANY_WEBSITE;
// the version constant of the VST3 SDK that JUCE 7.0.5 bundles and writes into the class infos
inline constexpr const char* sdkVersion = "VST 3.7.2";
inline constexpr std::int32_t factoryFlags = 16;      // kUnicode
inline constexpr std::int32_t cardinality = 0x7FFFFFFF; // many instances
inline constexpr std::uint32_t classFlags = 2;        // simple mode supported, not distributable

// The 16 bytes exactly as the host receives them (the SDK's COM-compatible layout on Windows).
struct ClassId
{
    const char* what;
    const char* registryForm;
    std::uint8_t bytes[16];
};

inline constexpr ClassId componentClassId {
    "componentClassId", "{ABCDEF01-9182-FAEB-4D61-6E75556E636F}",
    { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4D, 0x61, 0x6E, 0x75, 0x55, 0x6E, 0x63, 0x6F } };
inline constexpr ClassId controllerClassId {
    "controllerClassId", "{ABCDEF01-1234-ABCD-4D61-6E75556E636F}",
    { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4D, 0x61, 0x6E, 0x75, 0x55, 0x6E, 0x63, 0x6F } };
inline constexpr ClassId processorInterfaceId {
    "processorInterfaceId", "{0101ABAB-ABCD-EF01-4D61-6E75556E636F}",
    { 0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF, 0x4D, 0x61, 0x6E, 0x75, 0x55, 0x6E, 0x63, 0x6F } };

// index order of the factory's classes
struct ClassInfo
{
    const ClassId& id;
    const char* category;
};
inline constexpr ClassInfo classes[] = {
    { componentClassId, "Audio Module Class" },
    { controllerClassId, "Component Controller Class" },
};
} // namespace Expected

// Prints one line a check and remembers whether any failed.
struct CheckLog
{
    int passed = 0;
    int failed = 0;

    bool expect (bool ok, const std::string& what);
    bool expectText (const std::string& what, const std::string& actual, const std::string& expected);
    bool expectBytes (const std::string& what, const void* actual, const std::uint8_t (&expected)[16]);
    void section (const std::string& title);
};

std::string toUtf8 (const Steinberg::char16* text);
// The text in ASCII, with '?' for every other character.
std::string narrow (const std::wstring& text);
std::string hexBytes (const void* data, int size);

// The object's Interface (with a reference the caller releases), or nullptr.
template <typename Interface>
Interface* query (Steinberg::FUnknown& object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    if (object.queryInterface (iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// A host-side object with one interface. It lives on the test's stack, so references are moot.
template <typename Interface>
class HostObject : public Interface
{
public:
    explicit HostObject (const Steinberg::TUID& ownIid) : interfaceId (ownIid) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        const bool known = std::memcmp (iid, interfaceId, sizeof (Steinberg::TUID)) == 0
                        || std::memcmp (iid, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0;
        *obj = known ? this : nullptr;
        return known ? Steinberg::kResultOk : Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    const Steinberg::TUID& interfaceId;
};

using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();

// A window's client area as the screen shows it, 0xAARRGGBB a pixel, top row first.
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    static Picture capture (HWND window); // empty when the window could not be read
    bool empty() const { return pixels.empty(); }
    std::uint32_t at (int x, int y) const { return pixels[static_cast<size_t> (y * width + x)]; }
    bool writePng (const std::wstring& path) const;

    static int red (std::uint32_t p) { return static_cast<int> ((p >> 16) & 0xff); }
    static int green (std::uint32_t p) { return static_cast<int> ((p >> 8) & 0xff); }
    static int blue (std::uint32_t p) { return static_cast<int> (p & 0xff); }
};

// Dispatches this thread's window messages for the given time, as a host's UI thread does.
void pumpMessages (int milliseconds);

// The checks, one group a file.
void checkModuleFile (CheckLog&, HMODULE module, const std::wstring& modulePath);
void checkFactory (CheckLog&, GetFactoryFunction getFactory);
// With an editor folder, the editor is opened too (it needs a display) and its pictures land there.
void checkPlayback (CheckLog&, Steinberg::IPluginFactory& factory, const std::wstring& editorFolder);
void checkEditor (CheckLog&, Steinberg::Vst::IEditController& controller, const std::wstring& pictureFolder);
// The component's state saved and restored, and hostile states ignored.
void checkState (CheckLog&, Steinberg::Vst::IComponent& component);
// After the module is gone: the messages still queued are harmless and no window of it is left.
void checkNothingLeftBehind (CheckLog&);
