// The factory as a host scans it: factory info, the two classes in every info flavour, the class
// IDs byte for byte, and createInstance with IDs that are not ours.

#include "WinTest.h"

#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstdio>
#include <cstring>

using namespace Steinberg;

namespace
{
// Compares PFactoryInfo with the Expected values and requires exactly two classes; the e-mail
// field must come back as an empty string, and the count is read twice, once for the test and once
// for the message.
void checkFactoryInfo (CheckLog& log, IPluginFactory& factory)
{
    PFactoryInfo info;
    // Returns early on failure because info would then hold whatever the uninitialised struct
    // contained, and every field comparison below would only add noise.
    if (! log.expect (factory.getFactoryInfo (&info) == kResultOk, "getFactoryInfo succeeds"))
        return;

    log.expectText ("factory vendor", info.vendor, Expected::vendor);
    log.expectText ("factory URL", info.url, Expected::url);
    log.expectText ("factory e-mail", info.email, "");
    log.expect (info.flags == Expected::factoryFlags, "factory flags are 16 (" + std::to_string (info.flags) + ")");
    log.expect (factory.countClasses() == 2, "countClasses is 2 (" + std::to_string (factory.countClasses()) + ")");
}

void checkClassInfos (CheckLog& log, IPluginFactory& factory)
{
    // Both extended interfaces are queried up front so the loop can check each class in all three
    // info flavours; a missing interface fails its expectation once here, and the matching block
    // in the loop is then skipped for every class.
    auto* factory2 = query<IPluginFactory2> (factory, IPluginFactory2_iid);
    auto* factory3 = query<IPluginFactory3> (factory, IPluginFactory3_iid);
    log.expect (factory2 != nullptr, "the factory answers IPluginFactory2");
    log.expect (factory3 != nullptr, "the factory answers IPluginFactory3");

    // The bound 2 matches the class count demanded in checkFactoryInfo; Expected::classes is
    // indexed with the same value, so its order must match the order in which the factory lists
    // its classes.
    for (int32 index = 0; index < 2; ++index)
    {
        const auto& expected = Expected::classes[index];
        const auto prefix = "class " + std::to_string (index) + " ";
        log.section ("class info " + std::to_string (index) + ": " + expected.id.what + " " + expected.id.registryForm);

        PClassInfo info;
        // log.expect returns its condition, so the field checks run only when the call succeeded
        // and info has been filled in.
        if (log.expect (factory.getClassInfo (index, &info) == kResultOk, prefix + "getClassInfo succeeds"))
        {
            // The ID is compared byte for byte, so a class ID stored in a different word layout
            // fails here even if it would print the same.
            log.expectBytes (prefix + "ID", info.cid, expected.id.bytes);
            log.expect (info.cardinality == Expected::cardinality, prefix + "cardinality is 0x7FFFFFFF");
            log.expectText (prefix + "category", info.category, expected.category);
            log.expectText (prefix + "name", info.name, Expected::name);
        }

        PClassInfo2 info2;
        if (factory2 != nullptr && log.expect (factory2->getClassInfo2 (index, &info2) == kResultOk, prefix + "getClassInfo2 succeeds"))
        {
            log.expectBytes (prefix + "ID (PClassInfo2)", info2.cid, expected.id.bytes);
            log.expect (info2.cardinality == Expected::cardinality, prefix + "cardinality (PClassInfo2) is 0x7FFFFFFF");
            log.expectText (prefix + "category (PClassInfo2)", info2.category, expected.category);
            log.expectText (prefix + "name (PClassInfo2)", info2.name, Expected::name);
            log.expect (info2.classFlags == Expected::classFlags, prefix + "class flags are 2 (" + std::to_string (info2.classFlags) + ")");
            log.expectText (prefix + "sub-categories", info2.subCategories, Expected::subCategories);
            log.expectText (prefix + "vendor", info2.vendor, Expected::vendor);
            log.expectText (prefix + "version", info2.version, Expected::version);
            log.expectText (prefix + "SDK version", info2.sdkVersion, Expected::sdkVersion);
        }

        PClassInfoW infoW;
        if (factory3 != nullptr && log.expect (factory3->getClassInfoUnicode (index, &infoW) == kResultOk, prefix + "getClassInfoUnicode succeeds"))
        {
            log.expectBytes (prefix + "ID (PClassInfoW)", infoW.cid, expected.id.bytes);
            log.expect (infoW.cardinality == Expected::cardinality, prefix + "cardinality (PClassInfoW) is 0x7FFFFFFF");
            log.expectText (prefix + "category (PClassInfoW)", infoW.category, expected.category);
            // In PClassInfoW the name, vendor, version and SDK version are 16-bit strings and go
            // through toUtf8, while category and sub-categories stay 8-bit and are compared
            // directly.
            log.expectText (prefix + "name (PClassInfoW)", toUtf8 (infoW.name), Expected::name);
            log.expect (infoW.classFlags == Expected::classFlags, prefix + "class flags (PClassInfoW) are 2");
            log.expectText (prefix + "sub-categories (PClassInfoW)", infoW.subCategories, Expected::subCategories);
            log.expectText (prefix + "vendor (PClassInfoW)", toUtf8 (infoW.vendor), Expected::vendor);
            log.expectText (prefix + "version (PClassInfoW)", toUtf8 (infoW.version), Expected::version);
            log.expectText (prefix + "SDK version (PClassInfoW)", toUtf8 (infoW.sdkVersion), Expected::sdkVersion);
        }
    }

    // Each extended interface obtained above is released after the loop; the base factory is left
    // to checkFactory, which holds that reference.
    if (factory3 != nullptr)
        factory3->release();
    if (factory2 != nullptr)
        factory2->release();
}

struct UnknownId
{
    std::string what;
    std::uint8_t bytes[16];
};

// Copies a 16-byte ID and flips the lowest bit of one byte, e.g. byteToChange 15 turns a last byte
// of 0xAB into 0xAA; -1 keeps the copy unchanged, and any other value must lie in 0..15.
UnknownId changedId (const std::string& what, const std::uint8_t (&from)[16], int byteToChange)
{
    UnknownId id { what, {} };
    std::memcpy (id.bytes, from, 16);
    if (byteToChange >= 0)
        id.bytes[byteToChange] ^= 0x01;
    return id;
}

void checkUnknownClassIds (CheckLog& log, IPluginFactory& factory)
{
    log.section ("createInstance with IDs that are not a class of the module");

    // Apart from the first entry, each ID is either an interface ID rather than a class ID or
    // differs from a class ID of the module in a small way, so only an exact match on all 16 bytes
    // may create an object.
    const UnknownId unknownIds[] = {
        { "16 zero bytes", {} },
        changedId ("the processor interface ID", Expected::processorInterfaceId.bytes, -1),
        // componentClassId with its words in plain big-endian order (the non-Windows layout)
        { "the component ID in the non-COM layout",
          { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4D, 0x61, 0x6E, 0x75, 0x55, 0x6E, 0x63, 0x6F } },
        changedId ("the component ID with its last byte changed", Expected::componentClassId.bytes, 15),
        changedId ("the controller ID with its first byte changed", Expected::controllerClassId.bytes, 0),
    };

    for (const auto& unknown : unknownIds)
    {
        // object starts at a non-null sentinel, so the check also demands that a failing
        // createInstance writes nullptr into it, not merely that it returns an error.
        void* object = reinterpret_cast<void*> (1);
        const auto result = factory.createInstance (reinterpret_cast<FIDString> (unknown.bytes), Vst::IComponent_iid, &object);
        log.expect (result != kResultOk && object == nullptr, "createInstance(" + unknown.what + ") returns no object");
        // Releases only an object the factory reported as created, so the sentinel value 1 is
        // never cast and released.
        if (result == kResultOk && object != nullptr)
            static_cast<FUnknown*> (object)->release();
    }
}
} // namespace

// Runs the info, class and unknown-ID checks on one factory, then asks GetPluginFactory again and
// checks that the second result describes the same module.
void checkFactory (CheckLog& log, GetFactoryFunction getFactory)
{
    log.section ("factory");
    auto* factory = getFactory();
    if (! log.expect (factory != nullptr, "GetPluginFactory returns a factory"))
        return;

    checkFactoryInfo (log, *factory);
    checkClassInfos (log, *factory);
    checkUnknownClassIds (log, *factory);

    // JUCE 7.0.5 hands out one shared factory (with one more reference) on every call
    log.section ("a second GetPluginFactory call");
    auto* second = getFactory();
    if (log.expect (second != nullptr, "GetPluginFactory returns a factory again"))
    {
        // Only a note, not a counted check: a shared object and a fresh one are both accepted, and
        // in either case each returned pointer gets its own release.
        std::printf ("  note  %s\n", second == factory ? "the same shared factory object (JUCE 7.0.5)" : "a new factory object");
        PFactoryInfo info;
        log.expect (second->getFactoryInfo (&info) == kResultOk && std::strcmp (info.vendor, Expected::vendor) == 0
                        && second->countClasses() == 2,
                    "it describes the same module");
        second->release();
    }

    // Released last, after the second reference, so the factory from the first call stays usable
    // through every check above.
    factory->release();
}
