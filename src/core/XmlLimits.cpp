#include "core/XmlLimits.h"

#include <cstring>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace
{
using juce::CharPointer_ASCII;
using juce::CharPointer_UTF8;
using juce::juce_wchar;

// The framework's XML reader (juce::XmlDocument), walked without building anything: the same
// steps over the same characters with the same character functions, so that a text is measured
// exactly as the reader will see it (invalid UTF-8 included), with a count of open elements in
// place of the reader's recursion. Every step moves forward through the text, so the walk is
// linear; it stops where the reader stops reading, as soon as an element would lie deeper than
// the limit, and where the reader would do something the walk cannot bound.
class XmlWalk
{
public:
    enum class Outcome
    {
        readable,
        tooDeep,
        unbounded
    };

    XmlWalk (const juce::String& text, int maxLevelsIn) : maxLevels (maxLevelsIn)
    {
        // a copy with zero bytes after the end: the reader's character steps may pass the text's
        // terminating zero by up to three bytes on broken UTF-8, and the walk must not read
        // beyond its own memory there
        const auto* utf8 = text.toRawUTF8();
        const auto numBytes = std::strlen (utf8);
        buffer.assign (numBytes + 8, 0);
        std::memcpy (buffer.data(), utf8, numBytes);
        input = CharPointer_UTF8 (buffer.data());
    }

    // The whole document: header, DOCTYPE, then the document element.
    Outcome walkDocument()
    {
        if (input.isEmpty() || ! skipHeader() || ! skipDoctype())
            return Outcome::readable; // the reader gives up here

        return walkElement (0).outcome;
    }

    // The elements of an entity's text, read one after another inside an element of the given
    // level, as the reader does for an entity whose text starts with '<'.
    Outcome walkElements (int parentLevel)
    {
        for (;;)
        {
            const auto step = walkElement (parentLevel);

            if (step.outcome != Outcome::readable || ! step.element)
                return step.outcome;
        }
    }

private:
    struct Step
    {
        Outcome outcome;
        bool element;
    };

    enum class Start
    {
        none,
        childless,
        opened,
        tooDeep,
        unbounded
    };

    enum class Child
    {
        more,
        element,
        end,
        tooDeep,
        unbounded
    };

    // One element and everything inside it, at parentLevel + 1: whether the reader makes an
    // element of it. Once the reader has run out of text it reads no further element, so the walk
    // stops there.
    Step walkElement (const int parentLevel)
    {
        int level = parentLevel; // elements open around the current position
        bool element = false;

        enum class At
        {
            start,
            finished,
            children
        } at = At::start;

        for (;;)
        {
            if (outOfData)
                return { Outcome::readable, false };

            switch (at)
            {
                case At::start:
                {
                    const auto start = startElement (level + 1);

                    if (start == Start::tooDeep)
                        return { Outcome::tooDeep, false };

                    if (start == Start::unbounded)
                        return { Outcome::unbounded, false };

                    if (start == Start::opened)
                    {
                        ++level;
                        at = At::children;
                    }
                    else
                    {
                        element = start == Start::childless;
                        at = At::finished;
                    }

                    break;
                }

                case At::finished: // an element at level + 1 was read, or nothing
                    if (level == parentLevel)
                        return { Outcome::readable, element };

                    if (element)
                    {
                        at = At::children;
                    }
                    else
                    {
                        // nothing read: the element at `level` stops reading its children and is complete
                        --level;
                        element = true;
                    }

                    break;

                case At::children:
                    switch (childStep (level))
                    {
                        case Child::more:      break;
                        case Child::element:   at = At::start; break;
                        case Child::end:       --level; element = true; at = At::finished; break;
                        case Child::tooDeep:   return { Outcome::tooDeep, false };
                        case Child::unbounded: return { Outcome::unbounded, false };
                    }

                    break;
            }
        }
    }

    // A start tag and its attributes, for an element at the given level.
    Start startElement (int level)
    {
        skipSpace();

        if (outOfData || *input != '<')
            return Start::none;

        ++input;
        auto endOfName = endOfToken (input);

        if (endOfName == input)
        {
            skipSpace();
            endOfName = endOfToken (input);

            if (endOfName == input)
                return Start::none;
        }

        if (level > maxLevels)
            return Start::tooDeep;

        input = endOfName;

        for (;;)
        {
            skipSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Start::childless;
            }

            if (c == '>')
            {
                ++input;
                return Start::opened;
            }

            if (isIdentifierChar (c))
            {
                input = endOfToken (input);
                skipSpace();

                if (readNextChar() != '=')
                    return Start::childless;

                skipSpace();
                const auto quote = *input;

                if (quote == '"' || quote == '\'')
                {
                    if (! skipQuotedString())
                        return Start::unbounded;

                    continue;
                }
            }

            return Start::childless;
        }
    }

    // One round of the reader's loop over an open element's children at the given level.
    Child childStep (int level)
    {
        const auto before = input;
        skipSpace();

        if (outOfData)
            return Child::end;

        if (*input == '<')
        {
            const auto c1 = input[1];

            if (c1 == '/')
            {
                const auto close = input.indexOf ((juce_wchar) '>');

                if (close < 0)
                    outOfData = true; // every open element stops here the same way
                else
                    input += close + 1;

                return Child::end;
            }

            if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                input += 9;

                for (;;)
                {
                    const auto c0 = *input;

                    if (c0 == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    if (c0 == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        break;
                    }

                    ++input;
                }

                return Child::more;
            }

            return Child::element;
        }

        // a run of text, from before the white space
        input = before;

        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    if (! skipPast (4, "-->"))
                        return Child::end;

                    continue;
                }

                break;
            }

            if (c == 0)
            {
                outOfData = true;
                return Child::end;
            }

            if (c == '&')
            {
                juce::String entityText;

                if (! skipEntity (&entityText))
                    return Child::unbounded;

                if (entityText.startsWithChar ('<') && entityText[1] != 0)
                {
                    // the reader reads elements from the entity's text, here; that text holds no
                    // ';', so no entity in it can do the same again
                    switch (XmlWalk (entityText, maxLevels).walkElements (level))
                    {
                        case Outcome::readable:  break;
                        case Outcome::tooDeep:   return Child::tooDeep;
                        case Outcome::unbounded: return Child::unbounded;
                    }
                }
            }
            else
            {
                for (;; ++input)
                {
                    const auto next = *input;

                    if (next == '<' || next == '&')
                        break;

                    if (next == 0)
                    {
                        outOfData = true;
                        return Child::end;
                    }
                }
            }
        }

        // Text that ends where it began: a processing instruction followed by text. The reader
        // skips the instruction, finds text, goes back to read it, stops at the instruction and
        // starts this round again, for ever.
        if (input == before)
            return Child::unbounded;

        return Child::more;
    }

    // An attribute value in quotes; false when the walk cannot follow it.
    bool skipQuotedString()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                if (! skipEntity (nullptr))
                    return false;
            }
            else
            {
                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return true;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }

        return true;
    }

    // An entity reference at '&'. For a named entity that the reader looks up in vain (there is no
    // DOCTYPE), entityText receives the name, which the reader uses as the entity's text. False
    // when the document declares entities of its own: the reader expands those in ways (one
    // inside another, even itself) that the walk cannot bound.
    bool skipEntity (juce::String* entityText)
    {
        ++input;

        for (const auto* predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (predefined);

            if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (predefined), length) == 0)
            {
                input += length;
                return true;
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                for (int numChars = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                // the reader steps over one more character, even past the end of the text
                if (input.isEmpty())
                    outOfData = true;
                else
                    ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int numChars = 0;; ++input)
                {
                    const auto c = input[0];

                    if (c == 0)
                        return true;

                    if (c == ';' || ++numChars > 12)
                        break;
                }

                ++input;
            }

            return true;
        }

        const auto nameStart = input;
        const auto closingSemicolon = input.indexOf ((juce_wchar) ';');

        if (closingSemicolon < 0)
        {
            outOfData = true;
            return true;
        }

        input += closingSemicolon + 1;

        if (doctypeGiven)
            return false;

        if (entityText != nullptr)
            *entityText = juce::String (nameStart, (size_t) closingSemicolon);

        return true;
    }

    bool skipHeader()
    {
        skipSpace();

        if (juce::CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return false;

            input = headerEnd + 2;
            skipSpace();
        }

        return true;
    }

    bool skipDoctype()
    {
        if (juce::CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            input += 9;
            const auto start = input;

            for (int depth = 1; depth > 0;)
            {
                const auto c = readNextChar();

                if (outOfData)
                    return false;

                if (c == '<')
                    ++depth;
                else if (c == '>')
                    --depth;
            }

            doctypeGiven = juce::String (start, input - 1).trim().isNotEmpty();
        }

        return true;
    }

    // White space, comments and processing instructions.
    void skipSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input != '<')
                return;

            const bool comment = input[1] == '!' && input[2] == '-' && input[3] == '-';

            if (! comment && input[1] != '?')
                return;

            if (! (comment ? skipPast (4, "-->") : skipPast (2, "?>")))
                return;
        }
    }

    // Steps over an opening of the given length and on past the closing text; out of data, and
    // false, when the closing text does not follow.
    bool skipPast (int openingLength, const char* closing)
    {
        input += openingLength;
        const auto close = input.indexOf (CharPointer_ASCII (closing));

        if (close < 0)
        {
            outOfData = true;
            return false;
        }

        input += close + (int) std::strlen (closing);
        return true;
    }

    juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    static bool isIdentifierChar (juce_wchar c)
    {
        // the reader's table for the first 160 characters, then letters and digits
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
            return (legalChars[c >> 5] & (1u << (c & 31))) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static CharPointer_UTF8 endOfToken (CharPointer_UTF8 p)
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    std::vector<char> buffer;
    CharPointer_UTF8 input { nullptr };
    const int maxLevels;
    bool outOfData = false;
    bool doctypeGiven = false;
};
} // namespace

bool isXmlSafeToParse (const juce::String& text, int maxLevels)
{
    return XmlWalk (text, maxLevels).walkDocument() == XmlWalk::Outcome::readable;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (! isXmlSafeToParse (text))
        return nullptr;

    return juce::parseXML (text);
}

std::optional<juce::String> textOfXmlBlock (const void* data, size_t sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return std::nullopt;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return std::nullopt;

    const auto available = sizeInBytes - 8;
    const auto textBytes = available < (size_t) length ? (int) available : length;
    return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, textBytes);
}

// Whether the path leads (through any symbolic links) to a regular file. Reading a named pipe
// waits for a writer that may never come, and a device may never end.
static bool isRegularFile (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    return file != juce::File() && stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #else
    return file.existsAsFile();
   #endif
}

std::optional<juce::MemoryBlock> readFileWithin (const juce::File& file, juce::int64 maxBytes)
{
    if (! isRegularFile (file) || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryOutputStream out;

    if (out.writeFromInputStream (in, maxBytes + 1) > maxBytes)
        return std::nullopt;

    return out.getMemoryBlock();
}
