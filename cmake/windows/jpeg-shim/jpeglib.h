// JUCE includes <jpeglib.h> inside a namespace of its own after <windows.h>; libjpeg's Windows
// configuration then skips its `boolean` typedef (rpcndr.h has one at global scope), but JUCE
// asks for the one in its namespace. Declare it there, as the library was built, then go on.
#pragma GCC system_header // quiet about #include_next

typedef unsigned char boolean;
#include_next <jpeglib.h>
