// SAVE and LOAD, driven through the dialog seam with files of the test's own; and the platform's
// chooser leaving the working directory alone.
#include "EditorTestSupport.h"
#include "support/MessageLoop.h"

#include <cstdlib>

namespace
{
// Remembers what the editor asked for and answers when the test says so.
struct ScriptedDialog : PresetFileDialog
{
    std::vector<Request> requests;
    ResultCallback pending;
    int forgets = 0;

    void open (const Request& request, ResultCallback onResult) override
    {
        requests.push_back (request);
        pending = std::move (onResult);
    }

    void forget() override { ++forgets; }

    void answer (const juce::File& chosen)
    {
        auto callback = std::move (pending);
        ASSERT_TRUE (callback);
        callback (chosen);
    }
};

class PresetDialogTest : public EditorTest
{
protected:
    std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override
    {
        EditorTest::SetUp();
        folder.createDirectory();
        editor->setPresetFileDialog (dialog);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        folder.deleteRecursively();
    }

    void saveAs (const juce::String& fileName)
    {
        Access::saveButton (*editor).onClick();
        dialog->answer (fileName.isEmpty() ? juce::File() : folder.getChildFile (fileName));
    }

    void loadFrom (const juce::File& file)
    {
        Access::loadButton (*editor).onClick();
        dialog->answer (file);
    }

    // The preset a file holds, read by a processor of its own.
    static juce::String presetNameIn (const juce::File& file)
    {
        VessaneTirelAudioProcessor reader;
        return reader.openPresetFile (file) ? reader.getCurrentPresetName() : juce::String ("(unreadable)");
    }
};

const juce::String hollow = juce::String::charToString (0x2606) + " ";
} // namespace

TEST_F (PresetDialogTest, AsksForPresetFilesInThePresetFolder)
{
    const auto presetFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Oblek Audio/Vessane Tirel/Presets");

    Access::saveButton (*editor).onClick();
    ASSERT_EQ (dialog->requests.size(), 1u);
    EXPECT_EQ (dialog->requests[0].purpose, PresetFileDialog::Purpose::save);
    EXPECT_EQ (dialog->requests[0].title, "Save Vessane Tirel preset");
    EXPECT_EQ (dialog->requests[0].initialLocation, presetFolder.getChildFile ("Aurelium Thread.vxpreset"));
    EXPECT_EQ (dialog->requests[0].filePatterns, "*.vxpreset");

    Access::loadButton (*editor).onClick();
    ASSERT_EQ (dialog->requests.size(), 2u);
    EXPECT_EQ (dialog->requests[1].purpose, PresetFileDialog::Purpose::load);
    EXPECT_EQ (dialog->requests[1].title, "Load Vessane Tirel preset");
    EXPECT_EQ (dialog->requests[1].initialLocation, presetFolder);
    EXPECT_EQ (dialog->requests[1].filePatterns, "*.vxpreset");

    // no name: a name of its own
    processor->currentPresetName = {};
    Access::saveButton (*editor).onClick();
    EXPECT_EQ (dialog->requests[2].initialLocation, presetFolder.getChildFile ("Vessane Tirel Preset.vxpreset"));
    EXPECT_FALSE (presetFolder.getChildFile ("Vessane Tirel Preset.vxpreset").exists());
}

TEST_F (PresetDialogTest, SavesThePresetAndShowsItUnderUser)
{
    saveAs ("Bright Pad");

    const auto file = folder.getChildFile ("Bright Pad.vxpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presetNameIn (file), "Bright Pad");
    EXPECT_EQ (Access::categoryBox (*editor).getText(), "User");
    EXPECT_EQ (Access::presetBox (*editor).getNumItems(), 1);
    EXPECT_EQ (Access::presetBox (*editor).getText(), hollow + "Bright Pad");
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 1);
    EXPECT_GE (dialog->forgets, 1);

    // a one-item list: stepping reloads that preset
    setPlain ("mainAir", 0.0f);
    Access::nextPresetButton (*editor).onClick();
    EXPECT_EQ (processor->getCurrentPresetName(), "Bright Pad");
    EXPECT_NE (getPlain ("mainAir"), 0.0f);
}

TEST_F (PresetDialogTest, NamesKeepTheirWholeTextUnlessTheyEndInThePresetExtension)
{
    struct Case
    {
        const char* typed;
        const char* fileName;
        const char* presetName;
    };

    // "Pad 1.5" must not become "Pad 1.vxpreset", replacing another preset
    for (const auto& c : { Case { "Pad 1.5", "Pad 1.5.vxpreset", "Pad 1.5" },
                           Case { "Soft.VXPRESET", "Soft.VXPRESET", "Soft" },
                           Case { "Warm.vxpreset", "Warm.vxpreset", "Warm" },
                           Case { "notes.txt", "notes.txt.vxpreset", "notes.txt" } })
    {
        saveAs (c.typed);
        const auto file = folder.getChildFile (c.fileName);
        EXPECT_TRUE (file.existsAsFile()) << c.typed;
        EXPECT_EQ (presetNameIn (file), c.presetName) << c.typed;
        EXPECT_EQ (processor->getCurrentPresetName(), c.presetName);
    }

    EXPECT_FALSE (folder.getChildFile ("Pad 1.vxpreset").exists());
    EXPECT_FALSE (folder.getChildFile ("notes.vxpreset").exists());
}

TEST_F (PresetDialogTest, LoadsGoodFilesAndIgnoresTheRest)
{
    // a preset file written by another instance
    const auto good = folder.getChildFile ("Night Choir.vxpreset");
    {
        VessaneTirelAudioProcessor writer;
        ASSERT_TRUE (writer.savePresetFile (good, "Night Choir", "User"));
    }

    const auto notXml = folder.getChildFile ("broken.vxpreset");
    notXml.replaceWithText ("this is not a preset");
    const auto categoriesBefore = Access::categoryBox (*editor).getNumItems();

    for (const auto& bad : { notXml, folder.getChildFile ("missing.vxpreset"), juce::File() })
    {
        loadFrom (bad);
        EXPECT_EQ (processor->getCurrentPresetName(), "Aurelium Thread");
        EXPECT_EQ (Access::categoryBox (*editor).getText(), "All Sounds");
        EXPECT_EQ (Access::categoryBox (*editor).getNumItems(), categoriesBefore);
        EXPECT_TRUE (processor->userPresets.empty());
    }

    loadFrom (good);
    EXPECT_EQ (processor->getCurrentPresetName(), "Night Choir");
    EXPECT_EQ (Access::categoryBox (*editor).getText(), "User");
    EXPECT_EQ (Access::categoryBox (*editor).getNumItems(), categoriesBefore + 1);
    EXPECT_EQ (Access::presetBox (*editor).getText(), hollow + "Night Choir");
}

TEST_F (PresetDialogTest, ADialogAnsweredAfterTheEditorClosedDoesNothing)
{
    Access::saveButton (*editor).onClick();
    editor.reset();
    EXPECT_GE (dialog->forgets, 1);

    dialog->answer (folder.getChildFile ("Late"));
    EXPECT_FALSE (folder.getChildFile ("Late.vxpreset").exists());
    EXPECT_TRUE (processor->userPresets.empty());
}

// The platform's chooser on Linux runs zenity from the starting folder and leaves the whole
// process there. A stand-in zenity that answers at once shows the working directory stays put.
TEST (NativePresetFileDialog, LeavesTheWorkingDirectoryAsItWas)
{
   #if JUCE_LINUX
    juce::TemporaryFile scratchName;
    const auto scratch = scratchName.getFile();
    const auto bin = scratch.getChildFile ("bin"), start = scratch.getChildFile ("start");
    bin.createDirectory();
    start.createDirectory();

    const auto chosen = scratch.getChildFile ("chosen.vxpreset");
    const auto zenity = bin.getChildFile ("zenity");
    zenity.replaceWithText ("#!/bin/sh\necho '" + chosen.getFullPathName() + "'\n", false, false, "\n");
    zenity.setExecutePermission (true);

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    auto dialog = makeNativePresetFileDialog();
    juce::File result;
    auto answered = false;
    dialog->open ({ PresetFileDialog::Purpose::save, "Save Vessane Tirel preset", start.getChildFile ("x.vxpreset"), "*.vxpreset" },
                  [&] (const juce::File& file)
                  {
                      result = file;
                      answered = true;
                  });

    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingDirectory);

    runMessageLoopUntil ([&] { return answered; }, 5000);

    dialog->forget();
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    scratch.deleteRecursively();

    EXPECT_TRUE (answered);
    EXPECT_EQ (result.getFullPathName(), chosen.getFullPathName());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingDirectory);
   #else
    GTEST_SKIP() << "the chooser runs no helper program on this platform";
   #endif
}
