#include "core/XmlReader.h"

#include <expat.h>

#include <atomic>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The framework keeps each name it is given in its pool of names until it garbage-collects the
// pool, at most every 30 seconds, and inserts each new name in its place among those there: after
// documents of new names read one after another, every new name would cost more and more, and the
// memory would grow with every document. So the distinct names of every document read are counted
// together, whatever reader read it, and once more have been read than our own documents hold
// since the pool was last collected here, the next read first has the pool drop the names nothing
// holds any more (the documents' trees are gone by then: each reader of ours releases its tree
// before it returns). Our preset files hold about 300 names and our states about ten, so that
// comes every few preset files or hundred states, and walks a pool of a few thousand names.
constexpr size_t namesBetweenCollections = 1024;
std::atomic<size_t> namesSinceCollection { 0 };

// Has the pool collected when more than namesBetweenCollections names were read since it last was,
// and starts the count again. Of readers on several threads, one collects.
void collectPoolOfNamesIfDue()
{
    auto counted = namesSinceCollection.load();

    if (counted > namesBetweenCollections && namesSinceCollection.compare_exchange_strong (counted, 0))
        juce::StringPool::getGlobalPool().garbageCollect();
}

bool isOnlyWhiteSpace (const std::string& text)
{
    return text.find_first_not_of (" \t\r\n") == std::string::npos;
}

// Builds the element tree from expat's events. Children are collected per open element and
// attached when the element ends, so that wide elements cost linear time (the framework's
// element appends by walking its list of children).
class TreeBuilder
{
public:
    explicit TreeBuilder (XmlEncoding encoding)
        : parser (XML_ParserCreate (encoding == XmlEncoding::utf8 ? "UTF-8" : nullptr))
    {
        if (parser == nullptr)
            return;

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
    }

    ~TreeBuilder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    XmlReadResult read (const void* data, size_t numBytes)
    {
        if (parser == nullptr)
            return { nullptr, "the XML parser could not be created" };

        if (numBytes > (size_t) INT_MAX)
            return { nullptr, "the text is too large" };

        const auto status = XML_Parse (parser, static_cast<const char*> (data), (int) numBytes, XML_TRUE);

        if (status != XML_STATUS_OK)
        {
            if (refusal.isEmpty())
                refusal = juce::String (XML_ErrorString (XML_GetErrorCode (parser))) + " at line "
                          + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ", column "
                          + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser));

            return { nullptr, refusal };
        }

        return { std::move (root), {} };
    }

    size_t numDistinctNames() const { return names.size(); }

    TreeBuilder (const TreeBuilder&) = delete;
    TreeBuilder& operator= (const TreeBuilder&) = delete;

private:
    struct OpenElement
    {
        juce::XmlElement* element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    // Ends the parse with a reason; expat then returns an error from XML_Parse. It may still call
    // a handler for the token it is in (the end of an empty element), which then does nothing.
    void refuse (const juce::String& reason)
    {
        if (refusal.isEmpty())
            refusal = reason;

        XML_StopParser (parser, XML_FALSE);
    }

    // The handlers are called from C: nothing may be thrown through expat's frames.
    template <typename Step>
    void guarded (Step&& step)
    {
        if (refusal.isNotEmpty())
            return;

        try
        {
            step();
        }
        catch (...)
        {
            refuse ("the XML could not be held in memory");
        }
    }

    // Notes a name of an element or attribute; false, with the parse ended, once the document holds
    // more distinct names than it may. A search tree of at most maxDistinctNames names costs a few
    // comparisons a name whatever the names are, where a hash set's cost hangs on its hash.
    bool countName (const XML_Char* name)
    {
        const std::string_view view (name);

        if (names.find (view) != names.end())
            return true;

        if ((int) names.size() >= xmlLimits::maxDistinctNames)
        {
            refuse ("it holds more than " + juce::String (xmlLimits::maxDistinctNames) + " distinct names of elements and attributes");
            return false;
        }

        names.emplace (view);
        return true;
    }

    void flushText()
    {
        if (! text.empty() && ! isOnlyWhiteSpace (text))
            open.back().children.push_back (
                std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size()))));

        text.clear();
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = of (userData);
        self.guarded ([&]
        {
            if ((int) self.open.size() >= xmlLimits::maxNesting)
                return self.refuse ("elements are nested deeper than " + juce::String (xmlLimits::maxNesting) + " levels");

            int numAttributes = 0;

            while (attributes[2 * numAttributes] != nullptr)
                if (++numAttributes > xmlLimits::maxAttributes)
                    return self.refuse ("an element has more than " + juce::String (xmlLimits::maxAttributes) + " attributes");

            if (! self.countName (name))
                return;

            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
                if (! self.countName (*attribute))
                    return;

            if (! self.open.empty())
                self.flushText();

            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
                element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attribute[0])), juce::String::fromUTF8 (attribute[1]));

            auto* raw = element.get();

            if (self.open.empty())
                self.root = std::move (element);
            else
                self.open.back().children.push_back (std::move (element));

            self.open.push_back ({ raw, {} });
        });
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& self = of (userData);
        self.guarded ([&]
        {
            self.flushText();
            auto& finished = self.open.back();

            for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
                finished.element->prependChildElement (child->release());

            self.open.pop_back();
        });
    }

    static void XMLCALL characterData (void* userData, const XML_Char* data, int length)
    {
        auto& self = of (userData);
        self.guarded ([&] { self.text.append (data, (size_t) length); });
    }

    // No DOCTYPE is read: without one, no entity can be declared, so none can expand.
    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).refuse ("it holds a DOCTYPE declaration");
    }

    XML_Parser parser;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    std::string text; // the character data of the innermost open element since its last child
    std::set<std::string, std::less<>> names; // the distinct names of elements and attributes so far
    juce::String refusal;
};
} // namespace

XmlReadResult readXml (const void* data, size_t numBytes, XmlEncoding encoding)
{
    if (data == nullptr && numBytes > 0)
        return { nullptr, "there is no text" };

    // expat takes a UTF-16 byte-order mark over the encoding it is given
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (encoding == XmlEncoding::utf8 && numBytes >= 2
        && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
        return { nullptr, "the text is UTF-16, not UTF-8" };

    collectPoolOfNamesIfDue();

    static const char nothing = 0;
    TreeBuilder builder (encoding);
    auto result = builder.read (data != nullptr ? data : &nothing, numBytes);

    // a refused document's count too: the names of the attributes before its refusal reached the
    // pool as its elements were built
    namesSinceCollection += builder.numDistinctNames();
    return result;
}
