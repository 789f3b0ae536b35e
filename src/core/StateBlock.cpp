#include "core/StateBlock.h"

#include "core/XmlLimits.h"

XmlReadResult readStateBlock (const void* data, size_t sizeInBytes)
{
    // a block too large to come from this plug-in is refused before its text is read
    if (sizeInBytes > xmlLimits::maxStateBytes)
        return { nullptr, "it is larger than " + juce::String ((juce::int64) xmlLimits::maxStateBytes) + " bytes" };

    auto read = readXmlBlock (data, sizeInBytes);

    if (read.element != nullptr && ! read.element->hasTagName (stateBlock::rootTag))
        return { nullptr, "its document element is <" + read.element->getTagName() + ">, not <" + stateBlock::rootTag + ">" };

    return read;
}
