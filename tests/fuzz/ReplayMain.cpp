// A main for the fuzz targets in the ordinary build: runs every file of the folders and files
// given through the target once, so that the targets keep building and their seeds and the inputs
// of faults found before keep passing. Exits non-zero when there is nothing to run.
#include "FuzzTarget.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        if (fs::is_directory (argv[i]))
            for (const auto& entry : fs::directory_iterator (argv[i]))
                inputs.push_back (entry.path());
        else
            inputs.emplace_back (argv[i]);
    }

    for (const auto& input : inputs)
    {
        std::ifstream in (input, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        std::printf ("ran %s (%zu bytes)\n", input.string().c_str(), bytes.size());
    }

    return inputs.empty() ? 1 : 0;
}
