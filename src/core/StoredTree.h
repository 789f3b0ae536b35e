#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The value tree of an element read from outside (a host state, a preset file): the element's tag,
// every attribute as a property holding its text, in document order, and its child elements the
// same way; text elements are skipped. It is what juce::ValueTree::fromXml gives for our own states
// and files, without that reader's one special rule: fromXml decodes an attribute named
// "base64:..." as a block of the size its text states, before it reads a character of it, so a
// few bytes of a stranger's state could ask for any amount of memory. Here that attribute is text
// like any other, under its own name, and nothing is sized by a number in the element.
//
// It recurses once a level: the reader of XML from outside bounds the nesting (xmlLimits).
juce::ValueTree storedTreeOf (const juce::XmlElement& element);
