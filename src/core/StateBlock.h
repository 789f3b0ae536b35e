#pragma once

#include "core/XmlReader.h"

// The plug-in's own state as a host hands it back: the framework's binary XML block (see
// XmlLimits.h) whose document element is the parameter tree. The processor's restore reads a
// block only through this, and the command-line host asks it whether the plug-in would read one.
//
// Only juce_core and expat are needed here: the command-line host compiles this file too.
namespace stateBlock
{
// The document element of a state, compared without regard to letter case.
constexpr const char* rootTag = "VessaneTirelParameters";
} // namespace stateBlock

// The document element of a state block the plug-in reads: one no larger than
// xmlLimits::maxStateBytes, read by readXmlBlock, with the root tag above. Anything else is
// refused with the reason, and a restore then changes nothing.
XmlReadResult readStateBlock (const void* data, size_t sizeInBytes);
