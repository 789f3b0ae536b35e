#pragma once

// What a host sees of the plug-in; the build passes the same values to the VST3 client.
namespace PluginIdentity
{
inline constexpr const char* pluginName = "Vessane Tirel";
inline constexpr const char* pluginVendor = "Oblek Audio";
inline constexpr const char* pluginVersion = "1.0.1";
inline constexpr const char* pluginCategories = "Instrument|Synth";
} // namespace PluginIdentity
