// Fuzz target: the reader of XML from outside, given any bytes as a preset file's text (in its
// declared encoding, and as UTF-8) and as a host's state block. Besides the sanitizers' checks it
// requires that a text read gives an element and no reason, a text refused a reason and no element,
// that no element lies deeper than the limit, and that what the framework writes from a tree read
// as UTF-8 is read back as the same elements and attributes.
#include "core/XmlLimits.h"
#include "FuzzTarget.h"

#include <cstdlib>
#include <set>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// Tags, attributes in order and the elements below, to the depth the reader allows; text aside,
// which XML's line-end handling may change on a second reading.
bool sameElements (const juce::XmlElement& a, const juce::XmlElement& b, int level)
{
    require (level <= xmlLimits::maxNesting);

    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes())
        return false;

    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;

    const juce::XmlElement* x = a.getFirstChildElement();
    const juce::XmlElement* y = b.getFirstChildElement();

    for (;;)
    {
        while (x != nullptr && x->isTextElement())
            x = x->getNextElement();

        while (y != nullptr && y->isTextElement())
            y = y->getNextElement();

        if (x == nullptr || y == nullptr)
            return x == y;

        if (! sameElements (*x, *y, level + 1))
            return false;

        x = x->getNextElement();
        y = y->getNextElement();
    }
}

// The names of elements and attributes in a tree the reader made (it is no deeper than its limit).
void collectNames (const juce::XmlElement& element, std::set<juce::String>& names)
{
    names.insert (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.insert (element.getAttributeName (i));

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            collectNames (*child, names);
}

// A text read as UTF-8 is written again and read back. (Read in another encoding it may hold
// names that expat takes in that encoding and not in UTF-8: its tables of name characters differ.)
void check (const XmlReadResult& result, bool readAsUtf8)
{
    require ((result.element != nullptr) == result.error.isEmpty());

    if (result.element == nullptr)
        return;

    std::set<juce::String> names;
    collectNames (*result.element, names);
    require ((int) names.size() <= xmlLimits::maxDistinctNames);

    if (! readAsUtf8)
        return;

    // the default format: written on a single line, text followed by an element makes the
    // framework's writer call strlen on a null pointer
    const auto written = result.element->toString();
    const auto again = readXml (written.toRawUTF8(), written.getNumBytesAsUTF8(), XmlEncoding::utf8);
    require (again.element != nullptr);
    require (sameElements (*result.element, *again.element, 1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    check (readXml (data, size, XmlEncoding::declared), false);
    check (readXml (data, size, XmlEncoding::utf8), true);

    const auto block = readXmlBlock (data, size);

    if (textOfXmlBlock (data, size))
        check (block, true);
    else
        require (block.element == nullptr);

    return 0;
}
