// vessane_wintest: loads the Windows module as a VST3 host does and checks what it publishes.
//   vessane_wintest.exe <path of the module DLL inside the .vst3 bundle> [--editor <folder>]
// With --editor it also opens the editor in a window (this needs a display) and writes its
// pictures into the folder.
// Exits with 0 when every check passed, 1 when any failed, 2 when the module could not be used.

#include "WinTest.h"

#include <shellapi.h>

#include <cstdio>

namespace
{
using EntryFunction = bool (*) ();

int summarise (const CheckLog& log)
{
    std::printf ("\n%d checks passed, %d failed\n", log.passed, log.failed);
    return log.failed == 0 ? 0 : 1;
}
} // namespace

int main()
{
    int argc = 0;
    auto** argv = CommandLineToArgvW (GetCommandLineW(), &argc);
    const bool withEditor = argc == 4 && std::wstring (argv[2]) == L"--editor";
    if (argv == nullptr || (argc != 2 && ! withEditor))
    {
        std::fprintf (stderr, "usage: vessane_wintest <module.vst3> [--editor <picture folder>]\n");
        return 2;
    }
    const std::wstring modulePath = argv[1];
    const std::wstring editorFolder = withEditor ? argv[3] : L"";
    LocalFree (argv);

    CheckLog log;
    log.section ("module " + narrow (modulePath));

    auto* module = LoadLibraryW (modulePath.c_str());
    const auto loadError = GetLastError();
    if (! log.expect (module != nullptr, "LoadLibrary loads the module"))
    {
        std::printf ("  (Windows error %lu)\n", static_cast<unsigned long> (loadError));
        return 2;
    }

    auto* initDll = reinterpret_cast<EntryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    auto* exitDll = reinterpret_cast<EntryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    auto* getFactory = reinterpret_cast<GetFactoryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
    log.expect (initDll != nullptr, "InitDll is exported");
    log.expect (exitDll != nullptr, "ExitDll is exported");
    log.expect (getFactory != nullptr, "GetPluginFactory is exported");
    if (initDll == nullptr || exitDll == nullptr || getFactory == nullptr)
        return 2;

    checkModuleFile (log, module, modulePath);

    log.section ("module entry");
    log.expect (initDll(), "InitDll returns true");

    checkFactory (log, getFactory);

    if (auto* factory = getFactory())
    {
        checkPlayback (log, *factory, editorFolder);
        factory->release();
    }

    log.section ("module exit");
    log.expect (exitDll(), "ExitDll returns true");
    log.expect (FreeLibrary (module) != 0, "FreeLibrary unloads the module");
    checkNothingLeftBehind (log);

    return summarise (log);
}
