#include "core/StoredTree.h"

juce::ValueTree storedTreeOf (const juce::XmlElement& element)
{
    juce::ValueTree tree (element.getTagName());

    // counted once: the framework counts them by walking its list of attributes
    const auto numAttributes = element.getNumAttributes();

    for (int i = 0; i < numAttributes; ++i)
        tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);

    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (storedTreeOf (*child), nullptr);

    return tree;
}
