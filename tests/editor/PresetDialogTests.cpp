// SAVE and LOAD, driven through the dialog seam with files of the test's own; and the platform's
// chooser leaving the working directory alone.
#include "EditorTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ScratchFolder.h"

#include <cstdlib>

namespace
{
// Remembers what the editor asked for and answers when the test says so.
struct ScriptedDialog : PresetFileDialog
{
    std::vector<Request> requests;
    ResultCallback pending;
    int closes = 0;

    void open (const Request& request, ResultCallback onResult) override
    {
        requests.push_back (request);
        pending = std::move (onResult);
    }

    void closeAll() override { ++closes; }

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
    ScratchFolder scratch { "vessane-preset-dialog" };
    juce::File folder = scratch.get();

    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE (scratch.isValid());
        editor->setPresetFileDialog (dialog);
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
    EXPECT_EQ (dialog->closes, 0);
    editor.reset();
    EXPECT_EQ (dialog->closes, 1);

    dialog->answer (folder.getChildFile ("Late"));
    EXPECT_FALSE (folder.getChildFile ("Late.vxpreset").exists());
    EXPECT_TRUE (processor->userPresets.empty());
}

// The platform's chooser on Linux runs zenity when it is installed: a stand-in zenity on the PATH
// (a shell script of the test's own) answers it.
class NativePresetFileDialogTest : public ::testing::Test
{
protected:
    ScratchFolder scratchFolder { "vessane-native-dialog" };
    juce::File scratch = scratchFolder.get();
    juce::File start = scratch.getChildFile ("start");
    juce::File chosen = scratch.getChildFile ("chosen.vxpreset");
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    void SetUp() override
    {
       #if ! JUCE_LINUX
        GTEST_SKIP() << "the chooser runs no helper program on this platform";
       #endif
        ASSERT_TRUE (scratchFolder.isValid());
        start.createDirectory();
    }

    void TearDown() override { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    // Puts a zenity on the PATH that runs these shell lines.
    void useZenity (const juce::String& script)
    {
        const auto bin = scratch.getChildFile ("bin");
        bin.createDirectory();
        const auto zenity = bin.getChildFile ("zenity");
        zenity.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n");
        zenity.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    // Opens a save dialog; the result lands in `result` and sets `answered`.
    void openSaveDialog (PresetFileDialog& dialog)
    {
        dialog.open ({ PresetFileDialog::Purpose::save, "Save Vessane Tirel preset", start.getChildFile ("x.vxpreset"), "*.vxpreset" },
                     [this] (const juce::File& file)
                     {
                         result = file;
                         ++answers;
                     });
    }

    juce::File result;
    int answers = 0;
};

// zenity starts from the starting folder and would leave the whole process there. A second
// dialog leaves the first one open, and both answer.
TEST_F (NativePresetFileDialogTest, AnswersWithTheChosenFileAndLeavesTheWorkingDirectoryAsItWas)
{
    useZenity ("echo '" + chosen.getFullPathName() + "'");
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    auto dialog = makeNativePresetFileDialog();
    openSaveDialog (*dialog);
    openSaveDialog (*dialog);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingDirectory);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return answers == 2; }, 5000));
    runMessageLoopFor (300);

    EXPECT_EQ (answers, 2);
    EXPECT_EQ (result.getFullPathName(), chosen.getFullPathName());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingDirectory);
}

// The editor closes its dialogs as it goes: a dialog closed, or dropped with the object that
// opened it, is taken off the screen (its zenity never gets to answer) and calls nobody back.
TEST_F (NativePresetFileDialogTest, ClosedDialogsGoAwayUnanswered)
{
    const auto answeredLate = scratch.getChildFile ("answered late");
    useZenity ("sleep 1\ntouch '" + answeredLate.getFullPathName() + "'\necho '" + chosen.getFullPathName() + "'");

    for (const auto dropTheDialogObject : { false, true })
    {
        SCOPED_TRACE (dropTheDialogObject ? "dropped" : "closed");
        auto dialog = makeNativePresetFileDialog();
        openSaveDialog (*dialog);
        openSaveDialog (*dialog);

        if (dropTheDialogObject)
            dialog.reset();
        else
            dialog->closeAll();

        runMessageLoopFor (1800);
        EXPECT_EQ (answers, 0);
        EXPECT_FALSE (answeredLate.exists());
    }
}
